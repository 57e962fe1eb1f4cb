// What the firmware wrote to the console in this test program (through the display-terminal hook).
#pragma once

#include <string>

std::string &console_output();
