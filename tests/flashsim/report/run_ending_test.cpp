// Where an interactive run was left, as a person would say it: at each place
// the program waits for a key, on the native program and on FLASHLDR.EXE under
// the emulated 386 alike.
#include <gtest/gtest.h>

#include <string>

#include "support/two_targets.h"
#include "flashsim/report/run_ending.h"

namespace {

struct EndingCase {
    const char* name;
    const char* keys;  // the program then waits for the next key
    const char* words;
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

const EndingCase endingCases[] = {
    {"AtTheWarning", "", "left at the warning"},
    {"AtTheMenu", "o +k +Enter", "left at the menu"},
    {"AtTheFileName", "o +k +Enter 1 Enter", "left at the file name"},
    {"AtTheQuestion", "o +k +Enter 1 Enter \"B.BIN\" Enter",
     "left at the question whether to start the backup"},
    {"AtTheResult", "o +k +Enter 2 Enter \"B.BIN\" Enter y", "left at the result of the verification"},
    {"BeforeTheRestart", "o +k +Enter 3 Enter \"NEWBIOS.BIN\" Enter y", "left before the restart"},
};

class WaitingEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(WaitingEnding, NamesThePlace) {
    scenario::Scenario s;
    s.files = {{"NEWBIOS.BIN", scenario::patternImage(3)}};
    s.keys = GetParam().keys;
    const scenario::Outcome outcome = scenario::runOnBothTargets(s);
    EXPECT_EQ(flashsim::endingWords(outcome.result, {true, true}), GetParam().words);
    EXPECT_FALSE(flashsim::leftInTheMiddleOfARewrite(outcome.result, {true, true}));
}

INSTANTIATE_TEST_SUITE_P(Places, WaitingEnding, ::testing::ValuesIn(endingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Endings that are not a leaving keep their own names.
TEST(Ending, OtherEndingsAreNamed) {
    scenario::Scenario s;
    s.keys = "o +k +Enter 4 Enter";
    EXPECT_EQ(flashsim::endingWords(scenario::runOnBothTargets(s).result, {}),
              "the program ended (exit code 0)");
    s.keys = "o +k +Enter";
    s.maxSteps = 10;
    EXPECT_EQ(flashsim::endingWords(scenario::runScenario(s, scenario::Target::native).result, {}),
              "the run passed --max-steps");
}

}  // namespace
