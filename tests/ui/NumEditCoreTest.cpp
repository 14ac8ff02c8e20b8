// The numeric edit's rules: what a text counts as, how a bad keystroke or paste is taken back,
// how the decimals shown grow, and spin steps.
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

#include "ui/core/NumEditModel.h"

namespace {

using orv::ui::NumEditModel;

// The codes are 0 for a valid number, 1 for a number outside the range, 2 for text that is no
// number and 3 for a lone sign, which may still become one. Infinite, nan and vanishing values
// count as out of range: "1e-999" reads as 0, below 0.1. Both bounds are inclusive.
TEST(NumEditModel, TextsAndTheirCodes) {
    NumEditModel gamma;
    gamma.SetRange(0.1f, 10.0f);
    struct Row {
        const char* text;
        int code;
    } rows[] = {
        {"1.5", 0}, {" 2", 0},    {"0,5", 0},   {"10", 0},  {"0.1", 0},    {"3 ", 0},   {"+2", 0},     {"-", 3},
        {"+", 3},   {"", 2},      {"12abc", 2}, {",", 2},   {".", 2},      {"1 2", 2},  {"--1", 2},    {"abc", 2},
        {"0", 1},   {"10.01", 1}, {"1e999", 1}, {"nan", 1}, {"-1e999", 1}, {"-0.5", 1}, {"1e-999", 1}, {"0.0999", 1},
    };
    for (const Row& r : rows) EXPECT_EQ(gamma.IsValid(r.text), r.code) << '"' << r.text << '"';
    EXPECT_FLOAT_EQ(gamma.GetValue("0,5"), 0.5f);
    EXPECT_FLOAT_EQ(gamma.GetValue("12abc"), 0.1f) << "anything not valid reads as the minimum";
    // Without SetRange the limits are those of float, so an unreadable text gives -FLT_MAX.
    NumEditModel open;
    EXPECT_EQ(open.IsValid("-"), 3);
    EXPECT_EQ(open.IsValid("-3.4e38"), 0);
    EXPECT_FLOAT_EQ(open.GetValue(""), -FLT_MAX);
}

TEST(NumEditModel, TextIsReadAndWrittenTheSameInAnyLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string the pointer refers to.
    const std::string saved = previous ? previous : "C";
    // A locale with a decimal comma, when the system has one.
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    NumEditModel m;
    // Under a decimal comma the C library's own conversions would stop reading at the point and
    // write "2,5".
    EXPECT_EQ(m.IsValid("2.5"), 0);
    EXPECT_EQ(*m.Format(2.5f), "2.5");
    // The locale belongs to the whole process, so it is put back before other tests run.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!comma) GTEST_LOG_(INFO) << "no de_DE locale: checked in the C locale only";
}

TEST(NumEditModel, DecimalsGrowAndNeverShrink) {
    NumEditModel m;
    EXPECT_EQ(*m.Format(100), "100");
    // Raises the count to the one decimal 2.5 needs, which is why 3 is then written as "3.0".
    EXPECT_EQ(m.ConstructFormat(2.5f), 1);
    EXPECT_EQ(*m.Format(3), "3.0");
    EXPECT_EQ(*m.Format(0.125f), "0.125");
    EXPECT_EQ(*m.Format(2), "2.000");
    m.SetRange(0, 10);
    EXPECT_EQ(m.Format(10.5f), std::nullopt);
    EXPECT_EQ(m.Decimals(), 3) << "a refused value raises nothing";
}

// CheckEdit returns nothing when the edit may stand, otherwise the old value rewritten with the
// decimals reached so far. The rows share one model and depend on their order: accepting "1.5"
// first is what turns the later "1" into "1.0".
TEST(NumEditModel, BadEditsAreTakenBackWhole) {
    NumEditModel m;
    m.SetRange(0, 10);
    struct Row {
        const char* name;
        const char* before;
        const char* after;
        std::optional<std::string> back;
    } rows[] = {
        {"a digit", "1", "1.5", std::nullopt},
        {"minus into empty", "", "-", std::nullopt},
        {"letter after 12", "1", "1a", "1.0"},
        {"11 is above the range", "1.5", "11.5", "1.5"},
        {"field emptied", "7", "", "7.0"},
        {"pasted 12abc", "2", "212abc", "2.0"},
        {"pasted comma decimal", "2", "2,25", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(m.CheckEdit(r.before, r.after), r.back);
    }
}

TEST(NumEditModel, SpinStepsClampToTheRange) {
    NumEditModel gamma;
    gamma.SetRange(0.1f, 10.0f);
    gamma.SetDelta(0.1f);
    // Each step adds the delta and clamps: 9.95 + 0.1 passes 10 and gives "10.0", 0.15 - 0.1 falls
    // below the minimum and gives "0.1".
    EXPECT_EQ(*gamma.ChangeBy("1.0", 1), "1.1");
    EXPECT_EQ(*gamma.ChangeBy("9.95", 1), "10.0") << "clamped to the maximum";
    EXPECT_EQ(*gamma.ChangeBy("0.15", -1), "0.1");
    EXPECT_EQ(*gamma.ChangeBy("junk", 1), "0.2") << "a text that is no number starts from the minimum";
    // A burst of clicks walks to the end and stays there.
    std::string text = "1.0";
    // 90 steps of 0.1 lead from 1.0 to 10.0, so the last ten push against the maximum. Each step
    // starts from the formatted text, which keeps rounding errors from adding up.
    for (int i = 0; i < 100; ++i) text = *gamma.ChangeBy(text, 1);
    EXPECT_EQ(text, "10.0");
    NumEditModel whole;
    whole.SetRange(0, 100);
    // Brings the model to one decimal, which the clamped 0 below then shows.
    ASSERT_EQ(*whole.Format(0.2f), "0.2");
    EXPECT_EQ(*whole.ChangeBy("0.2", -1), "0.0") << "clamped to the minimum with the decimals reached";
}

}  // namespace
