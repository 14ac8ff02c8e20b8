// The undo history on its own: counting fakes stand in for the producers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "photo/UndoHistory.h"
#include "photo/ZoomState.h"

namespace {

using photo::UndoEntry;
using photo::UndoHistory;

// Records every apply and release, and how many times each entry was released.
struct Journal {
    std::vector<std::string> calls;
    std::map<std::string, int> releases;
};

UndoEntry Action(Journal& j, const std::string& name, bool counts = true) {
    UndoEntry e;
    e.kind = photo::kUndoKindSnapshot;
    e.description = name;
    e.countsModification = counts;
    e.apply = [&j, name](int dir) {
        j.calls.push_back((dir ? "redo " : "undo ") + name);
        return true;
    };
    e.release = [&j, name](int history) {
        j.calls.push_back("release" + std::to_string(history) + " " + name);
        ++j.releases[name];
    };
    return e;
}

UndoEntry Marker(int kind, const std::string& name = {}) {
    UndoEntry e;
    e.kind = kind;
    e.description = name;
    return e;
}

TEST(UndoHistoryTest, UndoRedoSequenceAndModifiedFlag) {
    Journal j;
    UndoHistory h;
    EXPECT_FALSE(h.Modified());
    EXPECT_FALSE(h.Undo());  // empty: nothing happens
    h.Add(Action(j, "A"));
    h.Add(Action(j, "B"));
    EXPECT_TRUE(h.Modified());
    EXPECT_EQ(h.UndoText(), "B");
    EXPECT_EQ(h.Steps(), 2);
    EXPECT_TRUE(h.Undo());
    EXPECT_EQ(h.RedoText(), "B");
    EXPECT_TRUE(h.Undo());
    EXPECT_FALSE(h.Modified());  // back at the opened picture
    EXPECT_FALSE(h.CanUndo());
    EXPECT_TRUE(h.Redo());
    EXPECT_TRUE(h.Redo());
    EXPECT_FALSE(h.Redo());
    EXPECT_EQ(j.calls, (std::vector<std::string>{"undo B", "undo A", "redo A", "redo B"}));
    EXPECT_EQ(h.Steps(), 2);

    // Saved in the middle: undoing and redoing back to that point reads as not modified.
    h.Undo();
    h.MarkSaved();
    EXPECT_FALSE(h.Modified());
    h.Undo();
    EXPECT_TRUE(h.Modified());
    h.Redo();
    EXPECT_FALSE(h.Modified());
    h.Redo();
    EXPECT_TRUE(h.Modified());
}

TEST(UndoHistoryTest, NewStepClearsRedoAndReleasesOnce) {
    Journal j;
    UndoHistory h;
    h.Add(Action(j, "A"));
    h.Add(Action(j, "B"));
    h.Undo();
    h.MarkSaved();  // saved with only A applied
    h.Undo();
    EXPECT_EQ(h.RedoEntries(), 2u);
    h.Add(Action(j, "C"));
    EXPECT_TRUE(h.Modified());
    EXPECT_EQ(h.RedoEntries(), 0u);
    EXPECT_FALSE(h.CanRedo());
    EXPECT_EQ(j.releases["A"], 1);
    EXPECT_EQ(j.releases["B"], 1);
    // The saved picture (A applied) cannot come back: undoing C does not read as saved.
    h.Undo();
    EXPECT_TRUE(h.Modified());
    h.Clear();
    EXPECT_EQ(j.releases["C"], 1);
    EXPECT_EQ(j.releases["A"], 1);
    EXPECT_EQ(j.releases["B"], 1);
}

TEST(UndoHistoryTest, GroupIsOneStepBothWays) {
    Journal j;
    UndoHistory h;
    h.Add(Action(j, "before"));
    h.Add(Marker(photo::kUndoKindGroupStart, "Color Cast"));
    h.Add(Action(j, "levels"));
    h.Add(Action(j, "curve"));
    h.Add(Marker(photo::kUndoKindGroupEnd, "Color Cast"));
    EXPECT_EQ(h.Steps(), 2);
    EXPECT_EQ(h.UndoText(), "Color Cast");
    h.MarkSaved();
    EXPECT_TRUE(h.Undo());
    EXPECT_EQ(h.RedoText(), "Color Cast");
    EXPECT_EQ(h.Steps(), 1);
    EXPECT_TRUE(h.Redo());
    EXPECT_EQ(h.Steps(), 2);
    EXPECT_EQ(h.UndoText(), "Color Cast");
    // Redo counts the group as undo took it away.
    EXPECT_FALSE(h.Modified());
    EXPECT_EQ(j.calls, (std::vector<std::string>{"undo curve", "undo levels", "redo levels", "redo curve"}));
}

TEST(UndoHistoryTest, BoundDropsOldestWholeSteps) {
    Journal j;
    UndoHistory h;
    h.SetLimit(2);
    h.Add(Marker(photo::kUndoKindGroupStart, "G"));
    h.Add(Action(j, "g1"));
    h.Add(Action(j, "g2"));
    h.Add(Marker(photo::kUndoKindGroupEnd, "G"));
    h.Add(Action(j, "B"));
    EXPECT_EQ(h.Steps(), 2);
    h.Add(Action(j, "C"));  // the group goes whole
    EXPECT_EQ(h.Steps(), 2);
    EXPECT_EQ(h.UndoEntries(), 2u);
    EXPECT_EQ(j.releases["g1"], 1);
    EXPECT_EQ(j.releases["g2"], 1);
    EXPECT_TRUE(h.Undo());
    EXPECT_TRUE(h.Undo());
    EXPECT_FALSE(h.Undo());     // beyond the bound
    EXPECT_TRUE(h.Modified());  // the dropped group is still applied
}

TEST(UndoHistoryTest, SuspendedAndRollbackAndStopEntry) {
    Journal j;
    UndoHistory h;
    h.Suspend();
    EXPECT_FALSE(h.Add(Action(j, "preview")));
    EXPECT_EQ(j.releases["preview"], 1);
    EXPECT_FALSE(h.CanUndo());
    h.Resume();
    EXPECT_TRUE(h.Modified());  // the unrecorded change counts until a save
    h.MarkSaved();

    // A rollback after a failed operation leaves nothing to redo and releases the entry.
    h.Add(Action(j, "failed"));
    EXPECT_TRUE(h.Undo(false));
    EXPECT_FALSE(h.CanRedo());
    EXPECT_EQ(j.releases["failed"], 1);
    EXPECT_FALSE(h.Modified());

    // A stop entry undoes everything back to and including it.
    h.Add(Action(j, "s1"));
    const uint64_t stop = h.NewestId();
    h.Add(Action(j, "s2"));
    h.Add(Action(j, "s3"));
    EXPECT_TRUE(h.Undo(true, stop));
    EXPECT_EQ(h.UndoEntries(), 0u);
    EXPECT_EQ(h.RedoEntries(), 3u);
}

TEST(ZoomStateTest, StepsFitAndWheelStayInRange) {
    photo::ZoomState z;
    z.ZoomOutStep();
    EXPECT_DOUBLE_EQ(z.Scale(), 0.5);
    z.ZoomInStep();  // back through the divisor
    EXPECT_DOUBLE_EQ(z.Scale(), 1.0);
    for (int i = 0; i < 40; ++i) z.ZoomInStep();
    EXPECT_DOUBLE_EQ(z.Scale(), 16.0);
    for (int i = 0; i < 60; ++i) z.ZoomOutStep();
    EXPECT_DOUBLE_EQ(z.Scale(), 1.0 / 16);

    // Fit: whole-number magnification only; a reduction otherwise.
    struct Case {
        int w, h, cw, ch;
        double scale;
    } cases[] = {
        {100, 100, 350, 250, 2.0}, {1000, 500, 500, 500, 0.5}, {10, 10, 5, 1000, 0.5}, {640, 480, 640, 480, 1.0}};
    for (const auto& c : cases) {
        photo::ZoomState f;
        f.FitToWindow(c.w, c.h, c.cw, c.ch);
        EXPECT_DOUBLE_EQ(f.Scale(), c.scale) << c.w << "x" << c.h << " in " << c.cw << "x" << c.ch;
        EXPECT_TRUE(f.FitMode());
    }
    photo::ZoomState f;
    f.FitToWindow(100, 100, 0, 50);  // empty client area: nothing changes
    EXPECT_DOUBLE_EQ(f.Scale(), 1.0);

    // Zoom In and Zoom Out from a fitted scale go to the neighbouring steps of that scale
    // (1/16 ... 1/2, 1, 2 ... 16), wherever the view was before the fit.
    struct StepCase {
        const char* name;
        int w, h, cw, ch;
        double before;  // the scale before the fit
        double fitted, in, out;
    } steps[] = {
        {"24 MP photo in a small window: 15 %", 6000, 4000, 900, 700, 2.0, 0.15, 1.0 / 6, 1.0 / 7},
        {"exactly half", 1000, 1000, 500, 500, 1.0, 0.5, 1.0, 1.0 / 3},
        {"exactly a third, after a zoom to 300 %", 1200, 900, 400, 800, 3.0, 1.0 / 3, 0.5, 0.25},
        {"70 %", 1000, 1000, 700, 900, 1.0, 0.7, 1.0, 0.5},
        {"100 %", 640, 480, 640, 480, 0.25, 1.0, 2.0, 0.5},
        {"magnified three times", 100, 100, 350, 390, 1.0, 3.0, 4.0, 2.0},
        {"largest magnification", 10, 10, 165, 170, 1.0, 16.0, 16.0, 15.0},
        {"below the smallest step", 20000, 20000, 400, 400, 1.0, 0.02, 1.0 / 16, 0.02},
    };
    for (const StepCase& c : steps) {
        photo::ZoomState in, out;
        for (photo::ZoomState* z : {&in, &out}) {
            z->SetScale(c.before);
            z->FitToWindow(c.w, c.h, c.cw, c.ch);
            EXPECT_NEAR(z->Scale(), c.fitted, 1e-9) << c.name;
        }
        in.ZoomInStep();
        out.ZoomOutStep();
        EXPECT_NEAR(in.Scale(), c.in, 1e-9) << c.name;
        EXPECT_NEAR(out.Scale(), c.out, 1e-9) << c.name;
        // And back: one step the other way from a step lands on the step before it.
        if (c.in != c.fitted && c.fitted >= 1.0 / 16) {
            in.ZoomOutStep();
            EXPECT_LT(in.Scale(), c.in) << c.name;
            EXPECT_LE(in.Scale(), c.fitted + 1e-9) << c.name;
        }
    }

    // The wheel never reaches zero, however far it turns.
    photo::ZoomState w;
    for (int i = 0; i < 1000; ++i) w.WheelZoom(-3);
    EXPECT_GT(w.Scale(), 0.0);
    EXPECT_DOUBLE_EQ(w.Scale(), photo::ZoomState::kMinScale);
    for (int i = 0; i < 1000; ++i) w.WheelZoom(5);
    EXPECT_DOUBLE_EQ(w.Scale(), photo::ZoomState::kMaxScale);
    w.SetScale(0);
    w.SetScale(-2);
    EXPECT_DOUBLE_EQ(w.Scale(), photo::ZoomState::kMaxScale);
    EXPECT_EQ(photo::ZoomState::Margin(500, 300), 100);
    EXPECT_EQ(photo::ZoomState::Margin(300, 500), 0);
}

TEST(ZoomStateTest, WheelScrollAndStatusTexts) {
    EXPECT_EQ(photo::WheelToScroll(0, 3).count, 0);
    EXPECT_EQ(photo::WheelToScroll(120, 3).count, 3);
    EXPECT_EQ(photo::WheelToScroll(-240, 3).count, -6);
    EXPECT_EQ(photo::WheelToScroll(60, 3).count, 1);
    auto pages = photo::WheelToScroll(-240, -1);
    EXPECT_TRUE(pages.pages);
    EXPECT_EQ(pages.count, -2);
    EXPECT_EQ(photo::ZoomStatusText(1.0, 0, 1), "100.00% (1/1)");
    EXPECT_EQ(photo::ZoomStatusText(1.0 / 3, 1, 4), "33.33% (2/4)");
    EXPECT_EQ(photo::SizeStatusText(640, 480), "640 x 480");
}

}  // namespace
