// Choosing the process's host from the environment: a value that names no host and a desktop
// without a display end the run with one clear line instead of a run nobody can see.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/host/host.h"

namespace {

struct ChoiceCase {
  const char* name;
  const char* hostValue;  // QUILLON_HOST, null: unset
  int exitCode;
  const char* message;  // a pattern of the line on standard error
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class HostChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(HostChoice, EndsWithOneClearLine) {
  const ChoiceCase& c = GetParam();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto choose = [&] {
    if (c.hostValue) setenv("QUILLON_HOST", c.hostValue, 1);
    else unsetenv("QUILLON_HOST");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    host::SetCurrent(nullptr);
    host::Current();
    std::exit(0);
  };
  EXPECT_EXIT(choose(), testing::ExitedWithCode(c.exitCode), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostChoice,
    testing::Values(
        ChoiceCase{"Mistyped", "headles", 2, "QUILLON_HOST=headles names no host: use sdl .* or headless"},
        ChoiceCase{"NoDisplay", nullptr, 1, "DISPLAY is not set.*QUILLON_HOST=headless"},
        ChoiceCase{"SdlWithoutDisplay", "sdl", 1, "DISPLAY is not set.*QUILLON_HOST=headless"},
        ChoiceCase{"Headless", "headless", 0, ""}),
    [](const testing::TestParamInfo<ChoiceCase>& i) { return std::string(i.param.name); });

}  // namespace
