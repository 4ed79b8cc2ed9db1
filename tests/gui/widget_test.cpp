// The widget base: the hit test, timed moves, dragging, properties, lazy layout and the events of its input
// operations.
#include "GuiFixture.h"

#include "base/cMemoryPool.h"
#include "render/cRectangle.h"

#include <functional>

namespace
{

using WidgetTest = GuiTest;

// Builds a named widget for a test. The place is relative to the parent: a child at 10, 10 in a
// parent at 100, 100 starts at 110, 110 in GUI space. Without a parent the caller has to delete
// the result, which the tests do through a unique_ptr; with one, the tests leave the child to its
// parent and keep just a plain pointer.
cInterfaceObject* Widget(const char* name, float x, float y, float w, float h, bool transparent,
                         cInterfaceObject* parent = nullptr)
{
    // Widgets that get attached come from NEW and not from the stack, as their parent outlives
    // this function.
    cInterfaceObject* widget = NEW cInterfaceObject;
    widget->SetName(name);
    widget->SetRect(x, y, w, h);
    widget->SetMouseTransparent(transparent);
    if (parent) widget->Attach(parent);
    return widget;
}

// A widget nobody has configured is as large as the 1600 x 1200 GUI space, yet mouse transparent,
// so it does not swallow hits meant for what lies below it.
TEST_F(WidgetTest, DefaultsCoverTheGuiSpace)
{
    cInterfaceObject widget;
    EXPECT_EQ(widget.GetName(), "InterfaceObject0000");
    EXPECT_EQ(widget.GetType(), "INTERFACEOBJECT");
    EXPECT_EQ(widget.key, 1000);
    EXPECT_EQ(widget.GetWidth(), 1600.0f);
    EXPECT_EQ(widget.GetHeight(), 1200.0f);
    EXPECT_TRUE(widget.IsMouseTransparent());
    EXPECT_TRUE(widget.IsEnabled());
    EXPECT_TRUE(widget.IsVisible());
    EXPECT_FALSE(widget.IsFrozen());
    EXPECT_TRUE(widget.IsWireframeExempt());
    EXPECT_EQ(widget.GetWidgetId(), -1);
    EXPECT_EQ(widget.GetStyle(), "None");
    EXPECT_EQ(widget.GetTooltipTitleColor(0), 0xFFFFFFFFu);
    EXPECT_TRUE(widget.AreLinesRunningDown());
}

// The widget spans x 100 to 150 and y 200 to 240, and both ends belong to it: 150, 240 is a hit,
// 151 or 241 is not. Each miss in the table leaves the widget by a single unit on one side, so a
// half-open comparison on any side would show up.
TEST_F(WidgetTest, HitTestIncludesEveryEdgeAndNothingBeyond)
{
    std::unique_ptr<cInterfaceObject> widget(Widget("w", 100, 200, 50, 40, false));
    struct Case
    {
        float x, y;
        bool hit;
    };
    const Case cases[] = {{100, 220, true},  {150, 220, true},  {120, 200, true},
                          {120, 240, true},  {150, 240, true},  {99, 220, false},
                          {151, 220, false}, {120, 199, false}, {120, 241, false}};
    for (const Case& c : cases)
        EXPECT_EQ(widget->HitTest(c.x, c.y) == widget.get(), c.hit) << c.x << ", " << c.y;
    // An invisible widget gives nullptr even for a point well inside it.
    widget->SetVisible(false);
    EXPECT_EQ(widget->HitTest(120, 220), nullptr);
    // frozen is not looked at, and neither is enabled
    widget->SetVisible(true);
    widget->SetFrozen(true);
    widget->SetEnabled(false);
    EXPECT_EQ(widget->HitTest(120, 220), widget.get());
}

// In GUI space the child covers 110 to 160 and the later one 140 to 190 on both axes. The point
// 120, 120 lies in the first alone, 145, 145 lies in both, and 250, 250 in neither, where a
// transparent parent has nothing to return.
TEST_F(WidgetTest, TransparentParentYieldsToItsChildren)
{
    std::unique_ptr<cInterfaceObject> parent(Widget("parent", 100, 100, 200, 200, true));
    cInterfaceObject* child = Widget("child", 10, 10, 50, 50, false, parent.get());
    // This child spans x 350 to 400, while the parent ends at 300. The point 360, 110 is therefore
    // over the child and still finds nothing: a point outside the parent does not reach the
    // children.
    Widget("outside", 250, 0, 50, 50, false, parent.get());
    cInterfaceObject* later = Widget("later", 40, 40, 50, 50, false, parent.get());
    EXPECT_EQ(parent->HitTest(120, 120), child);
    EXPECT_EQ(parent->HitTest(145, 145), later); // the later name is on top
    EXPECT_EQ(parent->HitTest(250, 250), nullptr);
    EXPECT_EQ(parent->HitTest(360, 110), nullptr); // over the child outside the parent
    // Once opaque, the parent answers for itself where no child is hit.
    parent->SetMouseTransparent(false);
    EXPECT_EQ(parent->HitTest(250, 250), parent.get());
}

// Keeps the step of each update it receives, so a test can see what a parent passes down.
struct Recorder : public cInterfaceObject
{
    std::vector<float> steps;
    // The base call has to stay: it runs the timed move and hands the step on to the children.
    // Without it a recording parent would neither move nor update its child.
    void Update(float step, float dt) override
    {
        steps.push_back(step);
        cInterfaceObject::Update(step, dt);
    }
};

// Half the time leaves a quarter of the way, as 1 - 0.5 * 0.5 = 0.75. So x is 0.75 * 400 = 300,
// and y, starting at 100, is 100 + 0.75 * 200 = 250.
TEST_F(WidgetTest, EaseOutCoversThreeQuartersAtHalfTime)
{
    cInterfaceObject widget;
    widget.SetPos(0, 100);
    // The arguments are the target, the duration, the delay, the mode and whether to freeze at the
    // end. Mode 1 is the eased one.
    widget.MoveTo(400, 300, 1.0f, 0, 1, false);
    widget.Update(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(widget.GetX(), 300);
    EXPECT_FLOAT_EQ(widget.GetY(), 250);
    EXPECT_TRUE(widget.IsDirty());
    widget.Update(0.5f, 0.5f); // elapsed equals the duration: not over yet
    EXPECT_TRUE(widget.IsMoving());
    // The elapsed time now exceeds the duration, which ends the move. The end position is compared
    // exactly, since arriving has to put the widget on the target itself and not on an eased value
    // close to it.
    widget.Update(0.01f, 0.01f);
    EXPECT_FALSE(widget.IsMoving());
    EXPECT_EQ(widget.GetX(), 400);
    EXPECT_EQ(widget.GetY(), 300);
}

// In mode 0 the widget stays at 10, 10 while the elapsed 0.06 is below the duration 0.1, then
// stands on the target in one step when 0.12 passes it.
TEST_F(WidgetTest, OtherModesJumpAtTheEndAndNoDurationNeverStarts)
{
    cInterfaceObject widget;
    widget.SetPos(10, 10);
    widget.MoveTo(50, 60, 0.1f, 0, 0, false);
    widget.Update(0.06f, 0.06f);
    EXPECT_EQ(widget.GetX(), 10);
    widget.Update(0.06f, 0.06f);
    EXPECT_EQ(widget.GetX(), 50);
    EXPECT_EQ(widget.GetY(), 60);
    // A duration of zero is not a jump: the call leaves the widget where it is, however many
    // updates follow.
    widget.MoveTo(0, 0, 0, 0, 1, false);
    for (int i = 0; i < 5; i++)
        widget.Update(1, 1);
    EXPECT_EQ(widget.GetX(), 50);
}

// The first update takes 0.2 off the delay of 0.25 and leaves 0.05. The second uses up that 0.05;
// the other 0.15 of its step is neither spent on the move nor passed to the child. The third
// update starts the move from zero elapsed time, so its 0.5 gives 75 of 100.
TEST_F(WidgetTest, DelayedMoveStartsInTheUpdateAfterTheDelayAndChildrenGetTheRest)
{
    Recorder parent;
    Recorder* child = NEW Recorder;
    child->SetName("child");
    child->Attach(&parent);
    parent.SetPos(0, 0);
    parent.MoveTo(100, 0, 1.0f, 0.25f, 1, false);
    parent.Update(0.2f, 0.2f);
    EXPECT_EQ(parent.GetX(), 0);
    EXPECT_FLOAT_EQ(parent.GetMoveDelay(), 0.05f);
    parent.Update(0.2f, 0.2f); // the delay runs out: no movement, the child gets what the delay took
    EXPECT_EQ(parent.GetX(), 0);
    EXPECT_EQ(parent.GetMoveDelay(), 0.0f);
    ASSERT_EQ(child->steps.size(), 2u);
    EXPECT_FLOAT_EQ(child->steps[0], 0.2f);
    EXPECT_NEAR(child->steps[1], 0.05f, 1e-6);
    parent.Update(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(parent.GetX(), 75);
    EXPECT_FLOAT_EQ(child->steps[2], 0.5f);

    // at 64 updates a second, exact in binary: the first movement comes in the update after the delay ran
    // out, the end in the first update whose elapsed time is beyond the duration
    cInterfaceObject widget;
    widget.SetPos(0, 0);
    widget.MoveTo(100, 0, 1.0f, 0.5f, 1, false);
    // Zero means not seen yet, which is why the loop counts from 1. Its limit of 200 ends the test
    // with a failure if the widget does not arrive.
    int firstMove = 0, arrived = 0;
    for (int i = 1; i <= 200 && !arrived; i++)
    {
        widget.Update(1.0f / 64, 1.0f / 64);
        if (!firstMove && widget.GetX() > 0) firstMove = i;
        if (!widget.IsMoving()) arrived = i;
    }
    // The delay of 0.5 lasts 32 updates of 1/64, so update 33 is the first that moves. After 64
    // moving updates the elapsed time is exactly 1.0, which is not beyond the duration; the 65th
    // ends the move, at update 97.
    EXPECT_EQ(firstMove, 33);
    EXPECT_EQ(arrived, 32 + 65);
    EXPECT_EQ(widget.GetX(), 100);
}

// The flag comes with the end of the move, not with its start: 0.05 is still within the duration
// of 0.1, 0.15 is past it. A further update does not undo it.
TEST_F(WidgetTest, FreezeAtEndFreezesWhenTheMoveEnds)
{
    cInterfaceObject widget;
    widget.MoveTo(10, 10, 0.1f, 0, 1, true);
    widget.Update(0.05f, 0.05f);
    EXPECT_FALSE(widget.IsFrozen());
    widget.Update(0.1f, 0.1f);
    EXPECT_TRUE(widget.IsFrozen());
    widget.Update(0.1f, 0.1f);
    EXPECT_TRUE(widget.IsFrozen());
    // a frozen widget keeps its flag through a new freezing move, and loses it at once with a plain one
    widget.MoveTo(20, 20, 0.1f, 0, 1, true);
    EXPECT_TRUE(widget.IsFrozen());
    widget.MoveTo(20, 20, 0.1f, 0, 1, false);
    EXPECT_FALSE(widget.IsFrozen());
}

// A child of 100 x 100 in a parent of 300 x 200 can have x from 0 to 200 and y from 0 to 100. The
// event carries the movement asked for, not the one left after clamping, so a handler that needs
// the real place must read it from the widget.
TEST_F(WidgetTest, DraggingIsClampedToTheParentAndReportsTheRequestedMove)
{
    EventLog log;
    std::unique_ptr<cInterfaceObject> parent(Widget("parent", 0, 0, 300, 200, true));
    cInterfaceObject* child = Widget("child", 50, 50, 100, 100, false, parent.get());
    child->SetEventHandler(&log);
    child->OnDrag(10, 10); // not draggable: nothing
    EXPECT_EQ(child->GetX(), 50);
    EXPECT_TRUE(log.Take().empty());
    child->SetDraggable(true);
    struct Case
    {
        float dx, dy, x, y;
    };
    // Each drag goes on from where the last one ended. The second asks for x 570 and gets 300 -
    // 100 = 200; the last asks for y 150 and gets 200 - 100 = 100.
    const Case cases[] = {{20, 30, 70, 80}, {500, 0, 200, 80}, {-500, -500, 0, 0}, {0, 150, 0, 100}};
    for (const Case& c : cases)
    {
        child->OnDrag(c.dx, c.dy);
        EXPECT_EQ(child->GetX(), c.x) << c.dx;
        EXPECT_EQ(child->GetY(), c.y) << c.dy;
    }
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"child 7 20 30", "child 7 500 0", "child 7 -500 -500",
                                                    "child 7 0 150"}));
    // wider than its parent: left of 0 becomes 0 and the right edge is not tested again
    child->SetRect(10, 0, 400, 50);
    // The left edge would come to -10 and is put at 0. Fitting the right edge as well would give
    // 300 - 400 = -100 and push the left edge out again.
    child->OnDrag(-20, 0);
    EXPECT_EQ(child->GetX(), 0);
    // a root is kept within the GUI space
    cInterfaceObject root;
    // The drag asks for 1510, 1160; the limits are 1600 - 200 = 1400 and 1200 - 100 = 1100.
    root.SetRect(1500, 1150, 200, 100);
    root.SetDraggable(true);
    root.OnDrag(10, 10);
    EXPECT_EQ(root.GetX(), 1400);
    EXPECT_EQ(root.GetY(), 1100);
}

// Runs the same list of operations twice, first without a handler to show that they can do without
// one, then with the log attached.
TEST_F(WidgetTest, EveryInputOperationRaisesItsEvent)
{
    EventLog log;
    cInterfaceObject widget;
    widget.SetName("w");
    cInterfaceObject other;
    other.SetName("other");
    const std::vector<std::function<void()>> calls = {
        [&] { widget.OnMouseMove(3.5f, 4); }, [&] { widget.OnMouseEnter(); },
        [&] { widget.OnMouseLeave(); },       [&] { widget.OnMouseDown(2); },
        [&] { widget.OnMouseUp(1); },         [&] { widget.OnClick(0); },
        [&] { widget.OnDoubleClick(); },      [&] { widget.OnDropOver(&other); },
        [&] { widget.OnDrop(&other); },       [&] { widget.OnMouseWheel(-120); },
        [&] { widget.OnKeyDown(1); },         [&] { widget.OnKeyUp(28); },
        [&] { widget.OnChar('a'); },
    };
    for (const auto& call : calls)
        call(); // without a handler nothing happens
    widget.SetEventHandler(&log);
    widget.SetWidgetId(42);
    for (const auto& call : calls)
        call();
    // An entry is the widget's name, the event's number and its two values, with zeros where the
    // operation has none; the two drop events add the other widget's name. Number 7 is absent
    // because it belongs to dragging, and 'a' arrives as its character code 97.
    EXPECT_EQ(log.Take(),
              (std::vector<std::string>{"w 0 3.5 4", "w 1 0 0", "w 2 0 0", "w 3 2 0", "w 4 1 0", "w 5 0 0",
                                        "w 6 0 0", "w 8 0 0 c=other", "w 9 0 0 c=other", "w 10 -120 0",
                                        "w 11 1 0", "w 12 28 0", "w 13 97 0"}));
    EXPECT_EQ(log.lastId, 42);
}

// Index 0 is x or the width, index 1 is y or the height. Writing one of them leaves the other as
// it was.
TEST_F(WidgetTest, PropertiesReadAndWriteThePlaceAndMarkTheWidgetDirty)
{
    std::unique_ptr<cInterfaceObject> widget(Widget("w", 12, 34, 56, 78, true));
    EXPECT_EQ(widget->GetProperty("IPosition", 0), 12);
    EXPECT_EQ(widget->GetProperty("IPosition", 1), 34);
    EXPECT_EQ(widget->GetProperty("Size", 0), 56);
    EXPECT_EQ(widget->GetProperty("Size", 1), 78);
    // The pass clears the dirty flag. Without it the check after SetProperty would prove nothing,
    // as the setters in Widget come before it.
    widget->UpdateTransform(cMatrix4(), false);
    EXPECT_FALSE(widget->IsDirty());
    widget->SetProperty("Size", 90, 1);
    EXPECT_EQ(widget->GetHeight(), 90);
    EXPECT_TRUE(widget->IsDirty());
    widget->SetProperty("IPosition", 5, 0);
    EXPECT_EQ(widget->GetX(), 5);
    EXPECT_EQ(widget->GetY(), 34);
    // the module's name and the body's position keep their own meaning
    widget->SetStringProperty("Name", "renamed");
    EXPECT_EQ(widget->GetName(), "renamed");
    EXPECT_EQ(widget->GetX(), 5);
}

TEST_F(WidgetTest, LayoutRunsInTheTransformPassAndPlacesChildrenFromTheParentsCorner)
{
    // Counts the layouts and still runs the base's, so that the clip size checked below is really
    // set.
    struct Counting : public cInterfaceObject
    {
        int rebuilds = 0;
        void Rebuild() override
        {
            rebuilds++;
            cInterfaceObject::Rebuild();
        }
    };
    Counting parent;
    parent.SetPos(100, 50);
    Counting* child = NEW Counting;
    child->SetName("child");
    child->Attach(&parent);
    child->SetPos(10, 20);
    cRectangle* quad = NEW cRectangle;
    child->AddModel(quad);
    child->SetClipModels(true);
    child->SetSize(30, 40);
    // The second pass finds nothing dirty and must not lay out again. The several setters called
    // before the first pass also add up to a single rebuild.
    parent.UpdateTransform(cMatrix4(), true);
    parent.UpdateTransform(cMatrix4(), true);
    EXPECT_EQ(parent.rebuilds, 1);
    EXPECT_EQ(child->rebuilds, 1);
    // The parent's corner plus the child's own place: 100 + 10 and 50 + 20.
    EXPECT_EQ(child->GetWorldPosition().x, 110);
    EXPECT_EQ(child->GetWorldPosition().y, 70);
    EXPECT_EQ(quad->GetClipWidth(), 30);
    EXPECT_EQ(quad->GetClipHeight(), 40);
    // With the sync off, SetPos no longer reaches the body: the world position stays at 110 and
    // does not drop to the parent's 100.
    child->SetPositionSync(false);
    child->SetPos(0, 0);
    parent.UpdateTransform(cMatrix4(), true);
    EXPECT_EQ(child->GetWorldPosition().x, 110);
    // enabling again is no change
    child->SetEnabled(true);
    EXPECT_FALSE(child->IsDirty());
}

// Models added by hand do not make a widget built. DestroyVisuals works on a built widget alone,
// so the first call leaves the model in place and the one after Build removes it and clears the
// flag.
TEST_F(WidgetTest, BuildMarksBuiltAndDestroyVisualsDeletesTheModels)
{
    cInterfaceObject widget;
    widget.AddModel(NEW cRectangle);
    widget.DestroyVisuals(); // not built: the models stay
    EXPECT_EQ(widget.GetModelCount(), 1);
    widget.Build();
    EXPECT_TRUE(widget.IsBuilt());
    widget.DestroyVisuals();
    EXPECT_EQ(widget.GetModelCount(), 0);
    EXPECT_FALSE(widget.IsBuilt());
}

TEST_F(WidgetTest, ASettledWidgetLeftOutOfThePassIsLaidOutOrPlacedAgainOnceMarked)
{
    // a leaf widget that is neither dirty nor position-synced has a pass of no work, which its parent may
    // leave out; each way of marking it must bring the next pass back to it
    struct Rebuilds : public cInterfaceObject
    {
        int count = 0;
        void Rebuild() override
        {
            count++;
            cInterfaceObject::Rebuild();
        }
    };
    // Every row works on the same child, so their order matters. World x is 100 + 7 while the sync
    // is off, even after the second row's SetPos(5, 5). That 5 shows in the last row, where
    // syncing again gives 100 + 5 without a rebuild.
    struct Case
    {
        const char* what;
        std::function<void(Rebuilds*)> mark;
        int rebuilds; // in the pass after the mark
        float x;      // the child's world position after it
    } cases[] = {
        {"marked", [](Rebuilds* w) { w->MarkDirty(); }, 1, 107},
        {"moved while not synced", [](Rebuilds* w) { w->SetPos(5, 5); }, 1, 107},
        {"sized", [](Rebuilds* w) { w->SetSize(30, 40); }, 1, 107},
        {"size property", [](Rebuilds* w) { w->SetProperty("Size", 50, 0); }, 1, 107},
        {"synced again", [](Rebuilds* w) { w->SetPositionSync(true); }, 0, 105},
    };
    Rebuilds parent;
    parent.SetPos(100, 50);
    Rebuilds* child = NEW Rebuilds;
    child->SetName("child");
    child->Attach(&parent);
    // With the sync off, the body keeps the 7 set directly on it, apart from the widget's own
    // place.
    child->SetPositionSync(false);
    child->SetPositionXYZ(7, 0, 0);
    for (const Case& c : cases)
    {
        // Several passes settle the child first, so that a parent which leaves settled children
        // out is doing so by the time the mark is made.
        for (int i = 0; i < 3; i++)
            parent.UpdateTransform(cMatrix4(), true);
        const int before = child->count;
        c.mark(child);
        parent.UpdateTransform(cMatrix4(), true);
        EXPECT_EQ(child->count - before, c.rebuilds) << c.what;
        EXPECT_FALSE(child->IsDirty()) << c.what;
        EXPECT_EQ(child->GetWorldPosition().x, c.x) << c.what;
    }
}

} // namespace
