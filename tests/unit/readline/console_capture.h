// What the firmware wrote to the console in this test program (through the console's display writer).
#pragma once

#include <string>

std::string &console_output();
