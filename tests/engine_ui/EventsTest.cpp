/*
 * Feeds mouse, touch and key input to the UI event system and checks which object receives it and
 * how widgets react. A test builds widgets on the fixture's canvas, sends input through helpers
 * such as Press, MoveTo and Key or through Input::Inject calls followed by Frame(), then reads
 * widget state, the current selection or a counter. Widgets are placed by offset from the canvas
 * centre, while input uses screen points with y growing upwards, so offset {300, 0} is hit at
 * {1260, 540}. Counters and selection carry over between the steps of a test, so moving a step
 * changes what later checks see.
 */
#include "UiFixture.h"
#include "engine/ui/FirstSelected.h"
#include "engine/content/Registry.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/PointerTrigger.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/UiEvents.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "engine/ui/UiQuery.h"

namespace skarvel {

// Counts what a pointer does to its object; registered so that it handles only these events.
struct PointerLog : Component {
    // Running totals that nothing resets, so a later check includes earlier steps: one tap and
    // then one press and release elsewhere leave ups at 2.
    int enters = 0, exits = 0, downs = 0, ups = 0;
    void OnPointerEnter(const PointerEventData&) override { ++enters; }
    void OnPointerExit(const PointerEventData&) override { ++exits; }
    void OnPointerDown(const PointerEventData&) override { ++downs; }
    void OnPointerUp(const PointerEventData&) override { ++ups; }
};
SKARVEL_COMPONENT(PointerLog)

struct CancelTaker : UiBehaviour {
    int cancels = 0;
    void OnCancel(const BaseEventData& e) override {
        ++cancels;
        // Marks the event as taken, which the Escape test reads back through
        // cancelTakenThisFrame(). Use() can be called although the event arrives as const.
        e.Use();
    }
};
SKARVEL_COMPONENT(CancelTaker)

namespace {

// The screen point of a widget placed at offset {0, 0}.
constexpr Vector2 kCentre{960, 540};

using Events = UiFixture;

// Puts the Button on the same object as the Graphic that Panel makes, so the graphic takes the
// hits for the button and GetComponent<Graphic>() on the button finds the one it tints.
Button* MakeButton(Object* parent, const std::string& name, Vector2 centre, Vector2 size, int* clicks) {
    Graphic* g = UiFixture::Panel(parent, name, centre, size);
    auto* b = g->object()->AddComponent<Button>();
    // The lambda copies the pointer and not the count, so the caller's int must outlive the
    // button's clicks. Pass null for a button whose clicks are not counted.
    if (clicks) b->onClick.AddListener([clicks] { ++*clicks; });
    return b;
}

TEST_F(Events, FrontMostTargetTakesTheRaycast) {
    Object* top = MakeCanvas("Top", 5);
    Graphic* back = Panel(canvas, "back", {0, 0}, {400, 400});
    Graphic* front = Panel(canvas, "front", {100, 0}, {200, 200});    // later sibling
    Graphic* inner = Panel(back->object(), "inner", {-100, 0}, {100, 100});  // child of the back one
    Graphic* overlay = Panel(top, "overlay", {0, 150}, {400, 100});  // higher sort order
    Graphic* deco = Panel(canvas, "deco", {0, 0}, {50, 50});
    deco->raycastTarget = false;

    // front spans x 960 to 1160 and y 440 to 640, so the first probe lies exactly on its left edge
    // and expects that edge to count as inside. inner spans 810 to 910 by 490 to 590, which keeps
    // {800, 400} on back alone.
    struct Case {
        Vector2 p;
        Graphic* want;
    } cases[] = {
        {{960, 540}, front},          // deco is not a target; front is above back
        {{860, 540}, inner},          // a child is in front of its parent
        {{800, 400}, back},
        {{960, 700}, overlay},        // the higher canvas wins over both
        {{100, 100}, nullptr},
    };
    for (auto& c : cases) EXPECT_EQ(UiQuery::HitTest(c.p), c.want) << c.p.x << "," << c.p.y;

    // A group that does not block lets raycasts through its subtree, unless a group below
    // ignores it.
    auto* g = top->AddComponent<CanvasGroup>();
    // The point {960, 700} is inside both overlay (y 640 to 740) and back (y 340 to 740), so back
    // is what remains when overlay lets the raycast through.
    g->blocksRaycasts = false;
    EXPECT_EQ(UiQuery::HitTest({960, 700}), back);
    auto* g2 = overlay->object()->AddComponent<CanvasGroup>();
    g2->ignoreParentGroups = true;
    EXPECT_EQ(UiQuery::HitTest({960, 700}), overlay);
    g->blocksRaycasts = true;
    // The parent group blocks again but is still ignored, so overlay's own group decides and the
    // hit falls through to back.
    g2->blocksRaycasts = false;
    EXPECT_EQ(UiQuery::HitTest({960, 700}), back);

    // With the object inactive its graphic takes no hits, and {1000, 540} falls to back
    // underneath.
    front->object()->SetActive(false);
    EXPECT_EQ(UiQuery::HitTest({1000, 540}), back);
    front->SetEnabled(true);
    top->GetComponent<GraphicRaycaster>()->SetEnabled(false);
    // Blocking is restored first, so that the disabled raycaster is what keeps overlay from being
    // hit.
    overlay->object()->GetComponent<CanvasGroup>()->blocksRaycasts = true;
    EXPECT_EQ(UiQuery::HitTest({960, 700}), back) << "a canvas without an enabled raycaster takes nothing";
}

TEST_F(Events, ClickNeedsPressAndReleaseOnTheSameButton) {
    int clicks = 0, otherClicks = 0;
    Button* b = MakeButton(canvas, "ok", {0, 0}, {200, 100}, &clicks);
    MakeButton(canvas, "other", {400, 0}, {200, 100}, &otherClicks);
    Object* label = Panel(b->object(), "label", {0, 0}, {100, 40})->object();  // takes the hit, not a handler
    auto* log = b->object()->AddComponent<PointerLog>();

    // The label is a child drawn over the button and takes the hit itself. Press, release and
    // click still reach the button because the label has no handler for them.
    Tap(kCentre);
    EXPECT_EQ(clicks, 1) << "a press on the label goes up to the button";
    EXPECT_EQ(UiQuery::HitTest(kCentre)->object(), label);
    EXPECT_EQ(log->downs, 1);
    EXPECT_EQ(log->ups, 1);
    EXPECT_EQ(events->currentSelectedGameObject(), b->object()) << "pressing selects";

    Press(kCentre);
    MoveTo({100, 100});
    Release({100, 100});
    EXPECT_EQ(clicks, 1) << "released outside";
    EXPECT_EQ(log->ups, 2) << "pointer up still goes to what was pressed";

    Press(kCentre);
    // This is the centre of the other button, 960 + 400. A click needs the release to be over the
    // button that was pressed, so neither counter moves.
    Release({1360, 540});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(otherClicks, 0) << "released over another button that was not pressed";

    b->interactable = false;
    Tap(kCentre);
    EXPECT_EQ(clicks, 1) << "not interactable";
    b->interactable = true;
    // The group sits on the canvas, above the button, so it disables the button although the
    // button's own flag was just set back to true.
    canvas->AddComponent<CanvasGroup>()->interactable = false;
    Tap(kCentre);
    EXPECT_EQ(clicks, 1) << "a group turns it off";
    EXPECT_FALSE(UiQuery::Interactable(b->object()));
    EXPECT_EQ(b->currentSelectionState(), SelectionState::Disabled);
}

TEST_F(Events, FingersPressButtonsIndependently) {
    int left = 0, right = 0;
    Button* a = MakeButton(canvas, "a", {-300, 0}, {200, 100}, &left);
    Button* b = MakeButton(canvas, "b", {300, 0}, {200, 100}, &right);
    auto* logA = a->object()->AddComponent<PointerLog>();
    // Both touches begin before a single Frame(), so the two presses have to be tracked per finger
    // within the same frame.
    Input::InjectTouch(0, TouchPhase::Began, {660, 540});
    Input::InjectTouch(1, TouchPhase::Began, {1260, 540});
    Frame();
    EXPECT_EQ(logA->downs, 1);
    EXPECT_EQ(a->currentSelectionState(), SelectionState::Pressed);
    EXPECT_EQ(b->currentSelectionState(), SelectionState::Pressed);
    // Finger 0 slides off its button (a drag nothing takes) and lifts; finger 1 lifts in place.
    Input::InjectTouch(0, TouchPhase::Moved, {660, 800});
    // Button a spans y 490 to 590, so finger 0 at 800 is well outside when it lifts. The button
    // still gets its pointer up, but no click.
    Frame();
    Input::InjectTouch(0, TouchPhase::Ended, {660, 800});
    Input::InjectTouch(1, TouchPhase::Ended, {1260, 540});
    Frame();
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(logA->ups, 1);

    // The right mouse button presses but does not click.
    Input::InjectMouseButton(1, true, {660, 540});
    Frame();
    Input::InjectMouseButton(1, false, {660, 540});
    Frame();
    EXPECT_EQ(left, 0);
}

TEST_F(Events, EventsSentByCodeReachListenersAndReportWhetherTaken) {
    // What a key handler does to act on a widget as a touch would.
    Object* pedal = Panel(canvas, "pedal", {0, 0}, {200, 200})->object();
    auto* trigger = pedal->AddComponent<PointerTrigger>();
    bool go = false;
    trigger->onPointerDown.AddListener([&](const PointerEventData&) { go = true; });
    trigger->onPointerUp.AddListener([&](const PointerEventData&) { go = false; });
    PointerEventData e;
    // The result says whether something on the object handles this type of event, not whether a
    // listener ran: nothing listens for PointerEnter here.
    EXPECT_TRUE(UiEvents::Execute(pedal, UiEventType::PointerEnter, e));
    EXPECT_TRUE(UiEvents::Execute(pedal, UiEventType::PointerDown, e));
    EXPECT_TRUE(go);
    Release(kCentre);  // a real release elsewhere does not lift a press sent by code
    EXPECT_TRUE(go);
    // The tap's press sets go again and its release clears it, so a full press and release through
    // real input leaves it false.
    Tap(kCentre);
    EXPECT_FALSE(go);
    // A panel by itself is just a graphic, with no component that handles clicks.
    Object* plain = Panel(canvas, "plain", {500, 0}, {10, 10})->object();
    EXPECT_FALSE(UiEvents::Execute(plain, UiEventType::PointerClick, e)) << "nothing there handles clicks";
}

TEST_F(Events, HoverEntersAndExitsAndTintsTheTarget) {
    Button* b = MakeButton(canvas, "ok", {0, 0}, {200, 100}, nullptr);
    b->navigation.mode = NavigationMode::None;  // keep selection out of the tints
    auto* log = b->object()->AddComponent<PointerLog>();
    Graphic* g = b->GetComponent<Graphic>();
    MoveTo({10, 10});
    EXPECT_EQ(g->color(), b->colors.normalColor);
    MoveTo(kCentre);
    // Still inside the button, so the pointer stays entered and enters does not grow to 2.
    MoveTo(kCentre + Vector2(5, 5));
    EXPECT_EQ(log->enters, 1);
    EXPECT_EQ(g->color(), b->colors.highlightedColor);
    Press(kCentre);
    EXPECT_EQ(g->color(), b->colors.pressedColor);
    Release(kCentre);
    MoveTo({10, 10});
    EXPECT_EQ(log->exits, 1);
    EXPECT_EQ(g->color(), b->colors.normalColor);

    // A finger hovers only while down.
    Input::InjectTouch(0, TouchPhase::Began, kCentre);
    Frame();
    EXPECT_EQ(log->enters, 2);
    // The finger lifts without leaving the button, so the exit comes from the touch ending and not
    // from movement.
    Input::InjectTouch(0, TouchPhase::Ended, kCentre);
    Frame();
    EXPECT_EQ(log->exits, 2);
}

// Pointers are unset until BuildScroll fills them. The row's click listener keeps the address of
// clicks, so the scene must stay in place, uncopied, while the row can be clicked.
struct ScrollScene {
    ScrollRect* scroll;
    RectTransform* content;
    Button* button;
    int clicks = 0;
};

// A 400x400 viewport at the screen centre with 400x1200 content hanging from its top.
void BuildScroll(Object* canvas, ScrollScene& s) {
    Graphic* view = UiFixture::Panel(canvas, "view", {0, 0}, {400, 400});
    s.scroll = view->object()->AddComponent<ScrollRect>();
    s.scroll->horizontal = false;
    // Stretched along the view's top edge with a top pivot, so a width delta of 0 keeps the view's
    // 400. The anchored y is then the distance scrolled: 0 at the top and 1200 - 400 = 800 at the
    // bottom.
    s.content = UiFixture::Box(view->object(), "content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 1200});
    s.scroll->content = s.content;
    s.button = MakeButton(s.content->object(), "row", {0, 0}, {300, 100}, &s.clicks);
    // MakeButton places relative to the parent's centre, so the row is anchored again to the
    // content's top before its position is set. The view's top is at 540 + 200 = 740, and 200
    // below that is 540.
    s.button->GetComponent<RectTransform>()->SetAnchors({0.5f, 1}, {0.5f, 1});
    s.button->GetComponent<RectTransform>()->SetAnchoredPosition({0, -200});  // centre at the screen centre
}

TEST_F(Events, DragPastTheThresholdScrollsTheParentInsteadOfClicking) {
    ScrollScene s;
    BuildScroll(canvas, s);
    // Without inertia the content stays where the drag leaves it, which the tap at the end relies
    // on.
    s.scroll->inertia = false;
    Press(kCentre);
    MoveTo(kCentre + Vector2(0, 6));  // within the threshold: still a press
    EXPECT_EQ(s.content->anchoredPosition().y, 0);
    MoveTo(kCentre + Vector2(0, 20));  // the drag begins here
    MoveTo(kCentre + Vector2(0, 70));
    // Scrolling is measured from where the drag began, so the content moves by 70 - 20 = 50 and
    // the first 20 units of travel are not applied.
    EXPECT_NEAR(s.content->anchoredPosition().y, 50, 1e-3f);
    EXPECT_EQ(s.button->currentSelectionState(), SelectionState::Selected) << "the press was let go";
    // The row now spans y 540 to 640, so this release at 610 is over the button that was pressed.
    // It does not click because the drag has already taken the pointer.
    Release(kCentre + Vector2(0, 70));
    EXPECT_EQ(s.clicks, 0);
    EXPECT_FALSE(s.scroll->dragging());

    Tap({960, 590});  // the row moved up by 50 with the content
    EXPECT_EQ(s.clicks, 1);
}

TEST_F(Events, RowsScrolledOutOfAMaskedViewTakeNoTapsAndAreNotVisible) {
    ScrollScene s;
    BuildScroll(canvas, s);
    s.scroll->GetComponent<RectTransform>()->object()->AddComponent<RectMask>();
    // Move the row up so that it straddles the view's top edge (740).
    s.content->SetAnchoredPosition({0, 200});
    // The row's centre is now at 540 + 200 = 740, so it spans y 690 to 790. 720 is in the visible
    // half and 760 in the half that the mask cuts off.
    EXPECT_EQ(UiQuery::HitTest({960, 720})->object(), s.button->object());
    EXPECT_EQ(UiQuery::HitTest({960, 760}), nullptr) << "the part outside the view";
    EXPECT_TRUE(UiQuery::Visible(s.button->object()));
    // The row now spans y 890 to 990, wholly above the view, and the tap below lands on its
    // centre.
    s.content->SetAnchoredPosition({0, 400});
    EXPECT_FALSE(UiQuery::Visible(s.button->object()));
    Tap({960, 940});
    EXPECT_EQ(s.clicks, 0);

    // Bringing it back into view moves the content just enough: its top at the view's top.
    s.scroll->EnsureVisible(*s.button->GetComponent<RectTransform>());
    // At 150 the row's centre is at 690 and its top at 740, level with the view's top.
    EXPECT_NEAR(s.content->anchoredPosition().y, 150, 1e-3f);
    EXPECT_TRUE(UiQuery::Reachable(s.button->object()));
    s.scroll->EnsureVisible(*s.button->GetComponent<RectTransform>());
    EXPECT_NEAR(s.content->anchoredPosition().y, 150, 1e-3f) << "already in view";
}

TEST_F(Events, ScrollCoastsToAStopAndSpringsBackInside) {
    ScrollScene s;
    BuildScroll(canvas, s);
    // Inertia: coasting slows every frame and stops.
    s.content->SetAnchoredPosition({0, 300});
    s.scroll->SetVelocity({0, 600});
    Frame();
    float first = s.scroll->velocity().y;
    float p1 = s.content->anchoredPosition().y;
    EXPECT_LT(first, 600);
    EXPECT_GT(p1, 300);
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_LT(s.scroll->velocity().y, first);
    EXPECT_GT(s.content->anchoredPosition().y, p1);
    // Velocity must become exactly 0 and not just small. The frame limit makes a scroll that never
    // stops fail the check below instead of hanging the test.
    for (int i = 0; i < 600 && s.scroll->velocity().y != 0; ++i) Frame();
    EXPECT_EQ(s.scroll->velocity().y, 0);
    float rest = s.content->anchoredPosition().y;
    // 600 u/s decaying by 0.135 per second travels 600 / ln(1/0.135) ≈ 300 before stopping.
    EXPECT_NEAR(rest, 600, 15);

    // Elastic: pulled below its top it springs back without overshooting.
    s.content->SetAnchoredPosition({0, -120});
    s.scroll->StopMovement();
    // Holds the previous frame's position, so the loop can check that the content never moves back
    // down and never passes 0.
    float last = -120;
    for (int i = 0; i < 60; ++i) {
        Frame();
        float y = s.content->anchoredPosition().y;
        EXPECT_GE(y, last);
        EXPECT_LE(y, 0);
        last = y;
    }
    EXPECT_NEAR(last, 0, 0.5f);
    // Past the far end (content bottom above the view's bottom) it comes back to 800.
    s.content->SetAnchoredPosition({0, 900});
    for (int i = 0; i < 90; ++i) Frame();
    EXPECT_NEAR(s.content->anchoredPosition().y, 800, 0.5f);
    // The normalized position runs the other way from the anchored y: 0 is the bottom of the
    // content and 1 is its top.
    EXPECT_NEAR(s.scroll->verticalNormalizedPosition(), 0, 1e-3f);

    // Clamped: a drag past the top stops at the edge.
    s.scroll->movementType = ScrollMovementType::Clamped;
    s.scroll->SetVerticalNormalizedPosition(1);
    EXPECT_NEAR(s.content->anchoredPosition().y, 0, 1e-3f);
    Press({960, 700});
    // The first move is enough to begin the drag and the second carries it 150 further down.
    // Unclamped, the content would follow to a negative y.
    MoveTo({960, 650});
    MoveTo({960, 500});
    EXPECT_NEAR(s.content->anchoredPosition().y, 0, 1e-3f);
    Release({960, 500});
    // Elastic drags past the edge move less than the finger.
    s.scroll->movementType = ScrollMovementType::Elastic;
    Press({960, 700});
    MoveTo({960, 650});
    // The finger moves 100 down once the drag has begun, so the content has to end between -100
    // and 0.
    MoveTo({960, 550});
    float pulled = s.content->anchoredPosition().y;
    EXPECT_LT(pulled, 0);
    EXPECT_GT(pulled, -100);
    Release({960, 550});
}

TEST_F(Events, ArrowsMoveToTheNeighbourAndReturnSubmits) {
    int clicks = 0;
    Button* c = MakeButton(canvas, "c", {0, 0}, {200, 100}, &clicks);
    Button* right = MakeButton(canvas, "right", {300, 0}, {200, 100}, nullptr);
    Button* up = MakeButton(canvas, "up", {0, 300}, {200, 100}, nullptr);
    Button* diag = MakeButton(canvas, "diag", {440, 160}, {200, 100}, nullptr);
    // What the first arrow key falls back to while nothing is selected. That key press selects and
    // does not also move.
    events->firstSelectedGameObject = c->object();

    Key(KeyCode::LeftArrow);
    EXPECT_EQ(events->currentSelectedGameObject(), c->object()) << "the first arrow selects the first object";
    struct Step {
        Button* from;
        KeyCode key;
        Button* want;
    } steps[] = {
        {c, KeyCode::RightArrow, right},
        {right, KeyCode::LeftArrow, c},
        {c, KeyCode::UpArrow, up},  // straight ahead beats a nearer diagonal
        {up, KeyCode::UpArrow, up},  // nothing further
        {up, KeyCode::DownArrow, c},
    };
    for (auto& s : steps) {
        // Selecting the start anew keeps the steps independent, so one wrong move does not spoil
        // the next.
        events->SetSelectedGameObject(s.from->object());
        Key(s.key);
        EXPECT_EQ(events->currentSelectedGameObject(), s.want->object()) << s.from->object()->name << " " << KeyName(s.key);
    }
    // diag lies up and to the right of c, so it is the next candidate once right cannot be
    // selected.
    right->interactable = false;
    events->SetSelectedGameObject(c->object());
    Key(KeyCode::RightArrow);
    EXPECT_EQ(events->currentSelectedGameObject(), diag->object()) << "a disabled neighbour is skipped";

    c->navigation.mode = NavigationMode::Explicit;
    // The link points against the layout, since up is above c. Reaching it with the down arrow
    // shows that the link is followed and not the positions.
    c->navigation.selectOnDown = up;
    events->SetSelectedGameObject(c->object());
    Key(KeyCode::RightArrow);
    EXPECT_EQ(events->currentSelectedGameObject(), c->object()) << "explicit without a right neighbour";
    Key(KeyCode::DownArrow);
    EXPECT_EQ(events->currentSelectedGameObject(), up->object());

    events->SetSelectedGameObject(c->object());
    EXPECT_EQ(c->GetComponent<Graphic>()->color(), c->colors.selectedColor);
    Key(KeyCode::Return);
    // The joystick button submits just as Return does, which makes the second of the two clicks.
    Key(KeyCode::JoystickButton0);
    EXPECT_EQ(clicks, 2);

    // A held arrow repeats after the delay.
    c->navigation.mode = NavigationMode::Automatic;
    Button* far = MakeButton(canvas, "far", {600, 0}, {200, 100}, nullptr);
    right->interactable = true;
    // With diag out of the way, the path along the row is c, right, far.
    diag->object()->SetActive(false);
    events->SetSelectedGameObject(c->object());
    // The key stays down until its release is injected at the end. The first frame moves at once,
    // and the frames after it test the repeat.
    Input::InjectKey(KeyCode::RightArrow, true);
    Frame();
    EXPECT_EQ(events->currentSelectedGameObject(), right->object());
    for (int i = 0; i < 20; ++i) Frame();  // a third of a second: no repeat yet
    EXPECT_EQ(events->currentSelectedGameObject(), right->object());
    for (int i = 0; i < 20; ++i) Frame();
    // far is the last button in the row, so further repeats in these frames have nowhere to go and
    // the check does not depend on their exact number.
    EXPECT_EQ(events->currentSelectedGameObject(), far->object());
    Input::InjectKey(KeyCode::RightArrow, false);
    Frame();
}

// Panels say where the keys start: the latest panel shown takes the selection while the player
// steers with keys, and hands it back when it closes; a pointer press ends key steering.
TEST_F(Events, KeysStartOnTheLatestPanelShownAndAPointerEndsKeySteering) {
    Object* worlds = Box(canvas, "worlds", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})->object();
    // No selectable is set, so the panel falls back to its first button, play.
    worlds->AddComponent<FirstSelected>();
    Button* play = MakeButton(worlds, "play", {0, -300}, {200, 100}, nullptr);
    MakeButton(worlds, "more", {300, -300}, {200, 100}, nullptr);
    Object* dialog = Box(canvas, "dialog", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})->object();
    MakeButton(dialog, "cancel", {-200, 0}, {200, 100}, nullptr);
    Button* ok = MakeButton(dialog, "ok", {200, 0}, {200, 100}, nullptr);
    // Names ok explicitly, because the first button in this panel is cancel.
    dialog->AddComponent<FirstSelected>()->selectable = ok;
    dialog->SetActive(false);
    Frame();
    EXPECT_FALSE(events->keyNavigation());
    EXPECT_EQ(events->currentSelectedGameObject(), nullptr) << "no selection before the keys are used";

    Key(KeyCode::DownArrow);
    EXPECT_TRUE(events->keyNavigation());
    EXPECT_EQ(events->currentSelectedGameObject(), play->object()) << "the panel's first button";

    dialog->SetActive(true);
    Frame();
    EXPECT_EQ(events->currentSelectedGameObject(), ok->object()) << "the dialog's chosen button";
    dialog->SetActive(false);
    Frame();
    EXPECT_EQ(events->currentSelectedGameObject(), play->object()) << "back on the panel below";

    // Lands on the centre of the "more" button, so key steering ends even when the press is on a
    // widget that keys could select.
    Tap({960 + 300, 540 - 300});
    EXPECT_FALSE(events->keyNavigation());
    dialog->SetActive(true);
    Frame();
    EXPECT_NE(events->currentSelectedGameObject(), ok->object()) << "touch players keep their own selection";
}

// A screen that comes up in the frame a key goes down (the key that left the screen before)
// does not act on that key.
TEST_F(Events, AKeyPressedAsTheScreenComesUpIsNotItsOwn) {
    int clicks = 0;
    Button* play = MakeButton(canvas, "play", {0, 0}, {200, 100}, &clicks);
    // The fixture's event system has to go before the fresh one takes over. The events pointer is
    // not used after this frame.
    Destroy(events->object());
    Frame();
    // The key goes down before the new event system exists, so that system's first frame already
    // finds Return pressed. It selects play but must not submit it.
    Input::InjectKey(KeyCode::Return, true);
    auto* fresh = Object::Create("EventSystem2")->AddComponent<EventSystem>();
    fresh->firstSelectedGameObject = play->object();
    Frame();
    Input::InjectKey(KeyCode::Return, false);
    Frame();
    EXPECT_EQ(fresh->currentSelectedGameObject(), play->object());
    EXPECT_EQ(clicks, 0);
    // A press that begins while the screen is up does submit, so the earlier key was skipped and
    // not the key handling as a whole.
    Key(KeyCode::Return);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Events, EscapeGoesUpFromTheSelectionUntilTaken) {
    Object* panel = Box(canvas, "panel", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})->object();
    auto* taker = panel->AddComponent<CancelTaker>();
    Button* b = MakeButton(panel, "b", {0, 0}, {200, 100}, nullptr);
    // Cancel starts from the selected object, so without a selection it has no path to the panel.
    Key(KeyCode::Escape);
    EXPECT_EQ(taker->cancels, 0) << "nothing selected";
    events->SetSelectedGameObject(b->object());
    // Press and release are injected in separate frames, so the flag can be read in the frame of
    // the press and seen cleared in the next one.
    Input::InjectKey(KeyCode::Escape, true);
    Frame();
    EXPECT_EQ(taker->cancels, 1);
    EXPECT_TRUE(events->cancelTakenThisFrame());
    Input::InjectKey(KeyCode::Escape, false);
    Frame();
    EXPECT_FALSE(events->cancelTakenThisFrame());
}

TEST_F(Events, ToggleGroupKeepsOneOn) {
    Object* groupObj = Box(canvas, "group", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})->object();
    auto* group = groupObj->AddComponent<ToggleGroup>();
    Toggle* t[3];
    // Collects changes in the order they are reported, such as "1+" when toggle 1 goes on and "0-"
    // when toggle 0 goes off.
    std::vector<std::string> heard;
    for (int i = 0; i < 3; ++i) {
        Graphic* g = Panel(groupObj, "t" + std::to_string(i), {float(i) * 300 - 300, 0}, {200, 100});
        t[i] = g->object()->AddComponent<Toggle>();
        t[i]->graphic = Panel(g->object(), "check", {0, 0}, {20, 20});
        t[i]->SetGroup(group);
        // The index is captured by value because the loop variable is gone by the time the
        // listener runs.
        t[i]->onValueChanged.AddListener([&heard, i](bool on) { heard.push_back(std::to_string(i) + (on ? "+" : "-")); });
    }
    Frame();
    EXPECT_TRUE(t[0]->isOn()) << "a group that must keep one on starts with the first";
    EXPECT_TRUE(t[0]->graphic->enabled());
    EXPECT_FALSE(t[1]->graphic->enabled());
    // Drops whatever was reported during setup, so the comparisons below cover the taps alone.
    heard.clear();

    Tap({960, 540});  // t1
    EXPECT_TRUE(t[1]->isOn());
    EXPECT_FALSE(t[0]->isOn());
    // The toggle that goes off is reported before the one that goes on.
    EXPECT_EQ(heard, (std::vector<std::string>{"0-", "1+"}));
    Tap({960, 540});
    EXPECT_TRUE(t[1]->isOn()) << "the only one on stays on";
    // Tapping the toggle that must stay on reports nothing, so the count is still the two entries
    // from the first tap.
    EXPECT_EQ(heard.size(), 2u);

    group->allowSwitchOff = true;
    Tap({960, 540});
    EXPECT_FALSE(t[1]->isOn());
    EXPECT_FALSE(group->AnyTogglesOn());
    // Turned on silently, t2 is still known to the group and goes off when t0 comes on.
    // allowSwitchOff permits none on, but not two.
    t[2]->SetIsOnWithoutNotify(true);
    t[0]->SetIsOn(true);
    EXPECT_EQ(group->ActiveToggles(), (std::vector<Toggle*>{t[0]}));
    EXPECT_EQ(heard.back(), "0+");
}

TEST_F(Events, QueriesFindAndJudgeObjects) {
    Object* menu = Box(canvas, "Menu", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0})->object();
    Button* play = MakeButton(menu, "Play", {0, 0}, {200, 100}, nullptr);
    Button* away = MakeButton(menu, "Away", {2000, 0}, {200, 100}, nullptr);
    Object* hidden = MakeButton(menu, "Hidden", {0, -300}, {200, 100}, nullptr)->object();
    hidden->SetActive(false);

    EXPECT_EQ(UiQuery::Find("Play"), play->object());
    // A full path, a trailing part of it or a bare name finds the same object, while PathOf
    // returns the full form.
    EXPECT_EQ(UiQuery::Find("Canvas/Menu/Play"), play->object());
    EXPECT_EQ(UiQuery::Find("Menu/Play"), play->object());
    EXPECT_EQ(UiQuery::Find("Menu/Hidden"), hidden) << "inactive objects are found";
    EXPECT_EQ(UiQuery::Find("Menu/Nothing"), nullptr);
    EXPECT_EQ(UiQuery::PathOf(play->object()), "Canvas/Menu/Play");
    // The rectangle is the lower left corner followed by the size: 960 - 100 = 860 and 540 - 50 =
    // 490.
    ExpectRect(UiQuery::ScreenRect(play->object()), {860, 490, 200, 100}, "play");

    EXPECT_TRUE(UiQuery::Visible(play->object()));
    EXPECT_TRUE(UiQuery::Reachable(play->object()));
    EXPECT_FALSE(UiQuery::Visible(away->object())) << "off the screen";
    EXPECT_FALSE(UiQuery::Visible(hidden));
    auto* fade = menu->AddComponent<CanvasGroup>();
    fade->alpha = 0;
    EXPECT_FALSE(UiQuery::Visible(play->object()));
    // Restored so that the next checks depend on the group's interactable flag and not on its
    // alpha.
    fade->alpha = 1;
    EXPECT_TRUE(UiQuery::Interactable(play->object()));
    fade->interactable = false;
    EXPECT_FALSE(UiQuery::Interactable(play->object()));
    Panel(canvas, "cover", {0, 0}, {300, 300});
    EXPECT_FALSE(UiQuery::Reachable(play->object())) << "covered by a later panel";
}

}  // namespace
}  // namespace skarvel
