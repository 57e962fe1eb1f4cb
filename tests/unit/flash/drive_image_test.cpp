// `ondrel drive` on a flash image at rest: the commands, their errors, and images other tools read.
#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <string>
#include <vector>

#include "sim/host/drive_image.h"
#include "tests/unit/fatfs/test_util.h"

namespace {

// Drives the command's entry point inside the test process and checks its exit status, its
// messages and the image it leaves. Status 2 answers a malformed command line, 1 a command that
// could not be done and 0 success. The one test takes a single image from absent through blank and
// formatted to filled, so its steps depend on their order. Captured text is stdout followed by
// stderr, and the arguments start at the first option, with no program name.
int drive(std::vector<std::string> args, std::string *out = nullptr) {
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int rc = drive_image_main((int)argv.size(), argv.data());
    std::string o = testing::internal::GetCapturedStdout();
    std::string e = testing::internal::GetCapturedStderr();
    if (out) *out = o + e;
    return rc;
}

void put_host(const std::string &path, const std::vector<uint8_t> &data) {
    std::ofstream f(path, std::ios::binary);
    f.write((const char *)data.data(), (std::streamsize)data.size());
}

std::vector<uint8_t> get_host(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// One image for the whole program: the simulated flash attaches to one file per process.
TEST(DriveImage, CommandsOnAnImageAtRest) {
    std::string dir = make_temp_dir(), img = dir + "/flash.img", out;
    EXPECT_EQ(drive({}), 2);
    EXPECT_EQ(drive({"--flash", img, "frobnicate"}), 2);
    EXPECT_EQ(drive({"--flash", img, "rm"}), 2);
    EXPECT_EQ(drive({"--flash", img, "ls"}, &out), 1);
    EXPECT_NE(out.find("no flash image"), std::string::npos) << out;
    // A blank image (all erased) has no filesystem until the board or mkfs formats it.
    FILE *blank = fopen(img.c_str(), "wb");
    fclose(blank);
    // The file now exists with zero length, so the error changes from a missing image to a missing
    // filesystem.
    EXPECT_EQ(drive({"--flash", img, "ls"}, &out), 1);
    EXPECT_NE(out.find("no filesystem"), std::string::npos) << out;
    ASSERT_EQ(drive({"--flash", img, "mkfs"}, &out), 0) << out;
    ASSERT_EQ(drive({"--flash", img, "ls"}, &out), 0);
    EXPECT_EQ(out, "");
    put_host(dir + "/code.py", {'p', 'r', 'i', 'n', 't', '(', '1', ')', '\n'});
    // 300000 bytes fill 585 blocks of 512 and 480 bytes of another, so reading back must stop at
    // the recorded size, not at a block end.
    auto big = pattern(42, 300000);
    run("mkdir -p '" + dir + "/tree/lib/sub dir'");
    put_host(dir + "/tree/lib/sub dir/Module Name.py", big);
    put_host(dir + "/tree/top.txt", {'x'});
    // Without a destination the file lands in the root under its own name; the directory put next
    // arrives with its whole subtree.
    ASSERT_EQ(drive({"--flash", img, "put", dir + "/code.py"}, &out), 0) << out;
    ASSERT_EQ(drive({"--flash", img, "put", dir + "/tree", "/"}, &out), 0) << out;
    ASSERT_EQ(drive({"--flash", img, "mkdir", ":/empty"}, &out), 0) << out;
    // ":/empty" and "/empty" name the same directory, so creating it again fails.
    EXPECT_EQ(drive({"--flash", img, "mkdir", "/empty"}, &out), 1);
    EXPECT_NE(out.find("already exists"), std::string::npos) << out;
    ASSERT_EQ(drive({"--flash", img, "ls"}, &out), 0);
    // Sizes and <DIR> are right-aligned in ten columns. Entries come in the order they were
    // created, not sorted, and subdirectories are not descended into.
    EXPECT_EQ(out, "         9  code.py\n     <DIR>  tree/\n     <DIR>  empty/\n");
    ASSERT_EQ(drive({"--flash", img, "ls", "/tree/lib/sub dir"}, &out), 0);
    EXPECT_EQ(out, "    300000  Module Name.py\n");
    // The case differs from the stored name on purpose: lookup ignores it.
    ASSERT_EQ(drive({"--flash", img, "get", "/tree/lib/sub dir/module name.PY", dir + "/back.py"}, &out), 0) << out;
    EXPECT_EQ(get_host(dir + "/back.py"), big);
    // "-" sends the content to stdout, where the capture picks it up.
    ASSERT_EQ(drive({"--flash", img, "get", ":code.py", "-"}, &out), 0);
    EXPECT_EQ(out, "print(1)\n");
    EXPECT_EQ(drive({"--flash", img, "get", "/missing.txt", dir + "/x"}, &out), 1);
    EXPECT_NE(out.find("no such file"), std::string::npos) << out;
    EXPECT_EQ(drive({"--flash", img, "rm", "/tree/lib"}, &out), 1);  // not empty
    ASSERT_EQ(drive({"--flash", img, "rm", "/tree/top.txt"}), 0);
    ASSERT_EQ(drive({"--flash", img, "rm", "/empty"}), 0);
    ASSERT_EQ(drive({"--flash", img, "ls", "/tree"}, &out), 0);
    EXPECT_EQ(out, "     <DIR>  lib/\n");
    // The image holds a standard volume at offset 0 (disk block 1), which mtools and fsck read.
    if (have_tool("mcopy") && have_tool("fsck.fat")) {
        setenv("MTOOLS_SKIP_CHECK", "1", 1);
        // With -n fsck only checks and changes nothing, so the image mcopy reads next is as the
        // drive commands left it.
        EXPECT_EQ(run("fsck.fat -n '" + img + "'", &out), 0) << out;
        ASSERT_EQ(run("mcopy -n -i '" + img + "' '::/tree/lib/sub dir/Module Name.py' '" + dir + "/m.py'", &out), 0)
            << out;
        EXPECT_EQ(get_host(dir + "/m.py"), big);
        // The other direction: mcopy changes the image between two drive calls, and the second
        // must see the new file.
        ASSERT_EQ(run("mcopy -i '" + img + "' '" + dir + "/code.py' '::/from host.py'", &out), 0) << out;
        ASSERT_EQ(drive({"--flash", img, "get", "/from host.py", "-"}, &out), 0);
        EXPECT_EQ(out, "print(1)\n");
    }
    remove_tree(dir);
}

}  // namespace
