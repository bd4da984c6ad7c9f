// The widget model's semantics: what reaches gmAction for each user action,
// radio exclusivity, statuses, the value round trip, hidden windows, the
// timer, and harmless calls before the GUI exists.
#include <cmath>
#include <vector>

#include "kit_fixture.h"

namespace kalvoro::test {
namespace {

using platform::Kind;

// Collects every code already waiting. It checks event_waiting first because, with no back end and
// nothing waiting, gmAction throws NoUserInterface instead of blocking.
std::vector<int32> drain() {
  std::vector<int32> codes;
  while (platform::event_waiting()) codes.push_back(gmAction());
  return codes;
}

// One table row: before sets program-side state, act performs the user's action and returns
// whether the kit accepted it, and codes is what gmAction then yields, in order.
struct ActionCase {
  const char* name;
  std::function<void(SmallGui&)> before;  // program-side state
  std::function<bool(SmallGui&)> act;     // the user's action
  bool accepted;
  std::vector<int32> codes;
};

class ActionTable : public KitTest {};

TEST_F(ActionTable, EachUserActionGivesItsCodeOrNothing) {
  auto none = [](SmallGui&) {};
  auto show = [](SmallGui& g) { gmDrawWindow(g.dialogue); };
  // Accepted does not imply a code. Closing a dialogue, choosing a radio toggle already on and
  // choosing a list entry are accepted with nothing sent. Switching a radio toggle off, typing
  // into a display, pressing under a greyed menu title and choosing entry 4 of 3 are refused. The
  // frame click gives 200 without any show, since the frame lies in the master window.
  const ActionCase cases[] = {
      {"button in view", none, [](SmallGui& g) { return platform::press(g.exit_button); }, true, {101}},
      {"greyed button", [](SmallGui& g) { gmSetWidgetStatus(g.start, 0); },
       [](SmallGui& g) { return platform::press(g.start); }, false, {}},
      {"button out of view", [](SmallGui& g) { gmSetWidgetStatus(g.start, -1); },
       [](SmallGui& g) { return platform::press(g.start); }, false, {}},
      {"button greyed then selectable again",
       [](SmallGui& g) {
         // Status 1 after 0 makes the button pressable again.
         gmSetWidgetStatus(g.start, 0);
         gmSetWidgetStatus(g.start, 1);
       },
       [](SmallGui& g) { return platform::press(g.start); }, true, {118}},
      {"button in a hidden dialogue", none, [](SmallGui& g) { return platform::press(g.ok); }, false, {}},
      {"button in a shown dialogue", show, [](SmallGui& g) { return platform::press(g.ok); }, true, {470}},
      {"button of a dialogue shown and removed again",
       [](SmallGui& g) {
         // After WINREM the dialogue is hidden again, so its button refuses the press.
         gmDrawWindow(g.dialogue);
         WINREM(g.dialogue);
       },
       [](SmallGui& g) { return platform::press(g.ok); }, false, {}},
      {"menu entry", none, [](SmallGui& g) { return platform::press(g.open_entry); }, true, {312}},
      {"menu entry under a greyed title", [](SmallGui& g) { gmSetWidgetStatus(g.file, 0); },
       [](SmallGui& g) { return platform::press(g.open_entry); }, false, {}},
      {"greyed menu entry", [](SmallGui& g) { gmSetWidgetStatus(g.calc_entry, 0); },
       [](SmallGui& g) { return platform::press(g.calc_entry); }, false, {}},
      {"master window closed", none, [](SmallGui& g) { return platform::close_window(g.master); }, true, {-1}},
      {"dialogue's close box", show, [](SmallGui& g) { return platform::close_window(g.dialogue); }, true, {}},
      {"value typed without Enter", show, [](SmallGui& g) { return platform::type_value(g.step_field, 0.5f, false); },
       true, {}},
      {"value typed and confirmed", show,
       [](SmallGui& g) { return platform::type_value(g.step_field, 0.5f, true); }, true, {481}},
      {"text confirmed", show, [](SmallGui& g) { return platform::type_text(g.name_field, "1 2 3", true); }, true,
       {106}},
      {"value typed into a display", show, [](SmallGui& g) { return platform::type_value(g.display, 1.0f, true); },
       false, {}},
      {"value typed into a hidden dialogue", none,
       [](SmallGui& g) { return platform::type_value(g.step_field, 0.5f, true); }, false, {}},
      {"radio toggle chosen", show, [](SmallGui& g) { return platform::switch_toggle(g.opt_b, 1); }, true, {563}},
      {"radio toggle already on chosen again", show, [](SmallGui& g) { return platform::switch_toggle(g.opt_a, 1); },
       true, {}},
      {"radio toggle switched off", show, [](SmallGui& g) { return platform::switch_toggle(g.opt_a, 0); }, false,
       {}},
      {"free toggle switched on", show, [](SmallGui& g) { return platform::switch_toggle(g.free_toggle, 1); }, true,
       {428}},
      {"list entry chosen", show, [](SmallGui& g) { return platform::choose_entry(g.list, 3); }, true, {}},
      {"list entry beyond the list", show, [](SmallGui& g) { return platform::choose_entry(g.list, 4); }, false, {}},
      {"graphics frame clicked", none, [](SmallGui& g) { return platform::press(g.frame); }, true, {200}},
      {"program-side sets send nothing",
       [](SmallGui& g) {
         // Only user actions queue codes. These program-side setters change state, including
         // switching the radio to Gamma, and leave the queue empty.
         gmDrawWindow(g.dialogue);
         gmSetToggleSwitch(g.opt_c, 1);
         gmSetValueSetting(g.step_field, 2.0f);
         gmSetTextSetting(g.name_field, "x");
         gmSetToggleSwitch(g.free_toggle, 1);
       },
       [](SmallGui&) { return true; }, true, {}},
  };
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a reset model and a fresh SmallGui, so nothing one row did reaches the next.
    // "Options" starts hidden, which is why the rows that type or switch in it use show.
    platform::reset();
    SmallGui g;
    g.build();
    c.before(g);
    EXPECT_EQ(c.act(g), c.accepted);
    // drain must match exactly: a second code, or one left over from before, fails the row.
    EXPECT_EQ(drain(), c.codes);
  }
}

TEST_F(KitTest, RadioToggleOfOneBoxAreExclusiveWhoeverSetsThem) {
  SmallGui g;
  g.build();
  auto states = [&] {
    return std::vector<int32>{gmEnqToggleSwitch(g.opt_a), gmEnqToggleSwitch(g.opt_b), gmEnqToggleSwitch(g.opt_c)};
  };
  // The box starts as on, off, off because Alpha was created on.
  EXPECT_EQ(states(), (std::vector<int32>{1, 0, 0}));  // as created
  gmSetToggleSwitch(g.opt_c, 1);
  EXPECT_EQ(states(), (std::vector<int32>{0, 0, 1}));
  // The dialogue is shown because a user switch in a hidden dialogue is refused. The program-side
  // set above needed no show.
  gmDrawWindow(g.dialogue);
  ASSERT_TRUE(platform::switch_toggle(g.opt_b, 1));
  EXPECT_EQ(states(), (std::vector<int32>{0, 1, 0}));
  // The free toggle in the same dialogue is not part of the box.
  gmSetToggleSwitch(g.free_toggle, 1);
  EXPECT_EQ(states(), (std::vector<int32>{0, 1, 0}));
  int32 state = -5;
  // TOGENQ writes the state into its out parameter, replacing the -5 set beforehand to prove it
  // was written.
  TOGENQ(g.free_toggle, state);
  EXPECT_EQ(state, 1);
  // A toggle created on in a box switches the one on before it off.
  int32 late = gmCreateToggleButton(g.radio, 1, 0, 6, 1, "Delta", 1);
  // Delta, created on in the box, switches Beta off.
  EXPECT_EQ(states(), (std::vector<int32>{0, 0, 0}));
  EXPECT_EQ(gmEnqToggleSwitch(late), 1);
}

TEST_F(KitTest, ValueFieldKeepsTheExactValueSetUntilTheUserTypesOne) {
  SmallGui g;
  g.build();
  // Fit start values pass through 3- and 4-decimal fields: what comes back must be the same float.
  const float values[] = {0.123456789f, 1.0f / 3.0f, -2.5e-7f, 12345.678f, 0.0005f};
  // A set value reads back as the same float, even one a 4-decimal field cannot show, such as 1/3
  // or -2.5e-7.
  for (float v : values) {
    gmSetValueSetting(g.step_field, v);
    EXPECT_EQ(gmEnqValueSetting(g.step_field), v);
  }
  gmSetValueSetting(g.step_field, 1.0f / 3.0f);
  // Only the shown text is rounded to the field's 4 decimals: 1/3 shows "0.3333", and -0.00004
  // shows "0.0000" with no sign.
  EXPECT_EQ(platform::shown_value(*platform::find(g.step_field)), "0.3333");
  gmSetValueSetting(g.step_field, -0.00004f);
  EXPECT_EQ(platform::shown_value(*platform::find(g.step_field)), "0.0000");
  // The user can type only into a shown dialogue. A NaN is refused and the earlier value is kept.
  gmDrawWindow(g.dialogue);
  ASSERT_TRUE(platform::type_value(g.step_field, 0.0005f, false));
  EXPECT_EQ(gmEnqValueSetting(g.step_field), 0.0005f);
  EXPECT_FALSE(platform::type_value(g.step_field, std::nanf(""), false));
  EXPECT_EQ(gmEnqValueSetting(g.step_field), 0.0005f);
}

TEST_F(KitTest, TextEntriesHoldAtMostTheirCharacters) {
  SmallGui g;
  g.build();
  // The name field holds 20 characters, so a 30-character text keeps its first 20. Text the user
  // types is kept as given, blanks included.
  gmSetTextSetting(g.name_field, "123456789012345678901234567890");
  EXPECT_EQ(gmEnqTextSetting(g.name_field), "12345678901234567890");
  gmDrawWindow(g.dialogue);
  ASSERT_TRUE(platform::type_text(g.name_field, "  1  2  3", false));
  EXPECT_EQ(gmEnqTextSetting(g.name_field), "  1  2  3");
  EXPECT_EQ(gmEnqTextSetting(g.step_field), "");  // a value field holds no text
}

TEST_F(KitTest, DialoguesStartHiddenAndShowHideIsTranscribedOnce) {
  SmallGui g;
  g.build();
  // After build the master is shown and the dialogues hidden. A second draw or remove adds no
  // line, so the transcript has one show and one hide.
  EXPECT_TRUE(platform::find(g.master)->shown);
  EXPECT_FALSE(platform::find(g.dialogue)->shown);
  platform::clear_transcript();
  gmDrawWindow(g.dialogue);
  gmDrawWindow(g.dialogue);  // a redraw
  gmSetActiveWindow(g.dialogue);
  EXPECT_EQ(platform::active_window(), g.dialogue);
  gmRemoveWindow(g.dialogue);
  gmRemoveWindow(g.dialogue);
  ACTWIN(g.master);
  EXPECT_EQ(platform::active_window(), g.master);
  EXPECT_EQ(platform::transcript(), (std::vector<std::string>{"show \"Options\"", "hide \"Options\""}));
  // The dialogue keeps its widgets' values while hidden.
  gmSetValueSetting(g.step_field, 0.05f);
  gmDrawWindow(g.dialogue);
  EXPECT_EQ(gmEnqValueSetting(g.step_field), 0.05f);
}

TEST_F(KitTest, ListBoxReportsItsEntriesAndTheChoice) {
  SmallGui g;
  g.build();
  int32 entries = -1, count = -1, chosen = -1;
  // Before any choice there are 3 entries, a count of 0 and choice 0. Entries are numbered from 1,
  // so choosing 2 gives count 1 and choice 2.
  gmEnqListStatus(g.list, entries, count, chosen);
  EXPECT_EQ(entries, 3);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(chosen, 0);
  gmDrawWindow(g.dialogue);
  ASSERT_TRUE(platform::choose_entry(g.list, 2));
  gmEnqListStatus(g.list, entries, count, chosen);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(chosen, 2);
}

TEST_F(KitTest, TimerTicksWaitOneAtATimeAndAStoppedTimerDropsItsTick) {
  SmallGui g;
  g.build();
  // A tick is queued only while the timer has a code and no tick is waiting. The tick queued
  // before the press comes out first (990, then 101), and once taken, another may be queued.
  // Setting the code to 0 drops the waiting tick but not the press, and gmCloseMenu zeroes the
  // code and empties the queue.
  EXPECT_FALSE(platform::timer_tick());  // no timer yet
  gmDefineTimerCallback(50, 990);
  EXPECT_TRUE(platform::timer_tick());
  EXPECT_FALSE(platform::timer_tick());  // at most one waiting
  ASSERT_TRUE(platform::press(g.exit_button));
  EXPECT_EQ(drain(), (std::vector<int32>{990, 101}));
  EXPECT_TRUE(platform::timer_tick());  // taken, so another may come
  ASSERT_TRUE(platform::press(g.exit_button));
  gmDefineTimerCallback(50, 0);  // stop: the waiting tick goes, the press stays
  EXPECT_EQ(drain(), (std::vector<int32>{101}));
  EXPECT_FALSE(platform::timer_tick());
  gmDefineTimerCallback(10, 990);
  EXPECT_EQ(platform::timer_interval(), 10);
  EXPECT_TRUE(platform::timer_tick());
  gmCloseMenu();  // closing the kit stops the timer too
  EXPECT_EQ(platform::timer_code(), 0);
  EXPECT_FALSE(platform::event_waiting());
}

TEST_F(KitTest, CallsOnAGuiNotBuiltAreHarmless) {
  // Subsystem routines run in tests before any window exists: every call on id 0 does nothing.
  gmDrawWindow(0);
  gmRemoveWindow(0);
  WINREM(0);
  gmSetActiveWindow(0);
  ACTWIN(0);
  gmSetWidgetStatus(0, 1);
  gmSetTextSetting(0, "x");
  gmSetValueSetting(0, 1.0f);
  gmSetToggleSwitch(0, 1);
  gmSetListEntry(0, GLIST_ADD, "x");
  gmSetFontAttribs(0, 10);
  FRAACT(0);
  FRACLE(0);
  MOVTO2(1, 1);
  LINTO2(2, 2);
  CHASTR("x");
  RFILL(0, 0, 1, 1, 2, 2);
  FLUSHG();
  EXPECT_EQ(gmEnqValueSetting(0), 0.0f);
  EXPECT_EQ(gmEnqToggleSwitch(0), 0);
  EXPECT_EQ(gmEnqTextSetting(0), "");
  int32 state = 7;
  TOGENQ(0, state);
  EXPECT_EQ(state, 0);
  float xmin = 0, ymin = 0, xmax = 300, ymax = 200;
  FRAENQ(0, xmin, ymin, xmax, ymax);
  EXPECT_EQ(xmax, 300.0f);  // left as they were
  EXPECT_EQ(gmCreatePushButton(0, 1, 1, 1, 1, "Orphan", 5), 0);  // no parent, nothing created
  EXPECT_EQ(GMCREATEPULLDOWNMENU(0), 0);
  EXPECT_TRUE(platform::widgets().empty());
  EXPECT_THROW(gmAction(), platform::NoUserInterface);  // nobody to wait for: never blocks
}

// One row: the buttons offered, and the answer expected when no back end is set.
struct BoxCase {
  int32 buttons;
  int32 answer;  // with no back end: as though dismissed
};

TEST_F(KitTest, BoxesWithoutABackEndAreRecordedAndAnsweredAsDismissed) {
  // With no back end, each box is answered as dismissed: OK, No and Cancel. Every box is recorded
  // with its answer and buttons.
  const BoxCase cases[] = {{GBUTTONS_OK, GANSWER_OK}, {GBUTTONS_YES_NO, GANSWER_NO},
                           {GBUTTONS_YES_NO_CANCEL, GANSWER_CANCEL}};
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.buttons);
    platform::clear_boxes();
    EXPECT_EQ(gmDisplayMessageBox("KALVORO", "Question?", GICON_QUESTION, c.buttons), c.answer);
    ASSERT_EQ(platform::boxes().size(), 1u);
    EXPECT_EQ(platform::boxes()[0].answer, c.answer);
    EXPECT_EQ(platform::boxes()[0].buttons, c.buttons);
  }
  platform::clear_boxes();
  platform::clear_transcript();
  // GUIERR and gmDisplayErrorBox both record a box, and GUIERR's is marked ERROR and transcribed
  // as an "error" line.
  GUIERR("Kalvoro", "Singular matrix in LUDCMP");
  gmDisplayErrorBox("Kalvoro", "Run PreProcess first");
  ASSERT_EQ(platform::boxes().size(), 2u);
  EXPECT_EQ(platform::boxes()[0].source, platform::BoxRecord::ERROR);
  EXPECT_EQ(platform::boxes()[1].text, "Run PreProcess first");
  EXPECT_EQ(platform::transcript()[0], "error \"Kalvoro\" \"Singular matrix in LUDCMP\"");
  std::string name = "proposed.log";
  WIDSTR("Open Log File");
  // With no back end, BROWSE replaces the proposed name with 30 blanks, the cancelled result.
  BROWSE(0, 0, 0, 0, name, "C:", "*.log|(Log File)");
  EXPECT_EQ(name, std::string(30, ' '));  // cancelled
}

TEST_F(KitTest, MemoryKeepsTheRecentBoxesOfARoutineRunManyTimes) {
  // A singular matrix met on every call of a routine in a long test shows a box each time.
  const std::size_t shown = 2 * platform::BOXES_KEPT + 1;
  for (std::size_t i = 0; i < shown; ++i) GUIERR("Kalvoro", i + 1 == shown ? "last" : "Singular matrix in LUDCMP");
  EXPECT_GE(platform::boxes().size(), platform::BOXES_KEPT);
  EXPECT_LT(platform::boxes().size(), shown);
  EXPECT_EQ(platform::boxes().back().text, "last");
  EXPECT_GE(platform::transcript().size(), platform::TRANSCRIPT_LINES_KEPT);
  EXPECT_LT(platform::transcript().size(), shown);
  EXPECT_EQ(platform::transcript().back(), "error \"Kalvoro\" \"last\"");
}

// Gives a fixed box answer, refuses every open-file request and returns a 40-character name from
// browse. wait_for_event returns without an event, so gmAction still throws.
class AnswerBackend : public platform::Backend {
 public:
  int32 answer = 0;
  void wait_for_event() override {}
  int32 message_box(const platform::BoxRequest&) override { return answer; }
  bool open_file(OpenFileName&) override { return false; }
  std::string browse(const platform::BrowseRequest&) override { return "a-name-longer-than-thirty-characters.par"; }
};

TEST_F(KitTest, AnswersABoxDoesNotOfferBecomeItsDismissal) {
  AnswerBackend be;
  platform::set_backend(&be);
  // Answers a box does not offer become its dismissal. Cancel to Yes/No becomes No, 42 to
  // Yes/No/Cancel becomes Cancel, and Yes to an OK box becomes OK. An offered Yes passes through.
  be.answer = GANSWER_CANCEL;
  EXPECT_EQ(gmDisplayMessageBox("KALVORO", "Exit?", 1, GBUTTONS_YES_NO), GANSWER_NO);
  be.answer = GANSWER_YES;
  EXPECT_EQ(gmDisplayMessageBox("KALVORO", "Exit?", 1, GBUTTONS_YES_NO), GANSWER_YES);
  be.answer = 42;
  EXPECT_EQ(gmDisplayMessageBox("Open output file", "Overwrite?", 1, GBUTTONS_YES_NO_CANCEL), GANSWER_CANCEL);
  be.answer = GANSWER_YES;
  EXPECT_EQ(gmDisplayMessageBox("KALVORO", "Info", 3, GBUTTONS_OK), GANSWER_OK);
  std::string name;
  // BROWSE keeps the first 30 characters of the 40-character name, giving
  // "a-name-longer-than-thirty-char".
  BROWSE(0, 0, 0, 0, name, "", "");
  EXPECT_EQ(name, "a-name-longer-than-thirty-char");  // the kit's 30 characters
  EXPECT_THROW(gmAction(), platform::NoUserInterface);   // a back end that gives no event
}

TEST_F(KitTest, LookUpsFindWindowsWidgetsAndMenuEntries) {
  SmallGui g;
  g.build();
  EXPECT_EQ(platform::window_titled("Options"), g.dialogue);
  // Label look-ups are made within one window, so "OK" finds a different button in each dialogue.
  EXPECT_EQ(platform::widget_labelled(g.dialogue, "OK"), g.ok);
  EXPECT_EQ(platform::widget_labelled(g.other, "OK"), g.other_ok);
  EXPECT_EQ(platform::widget_labelled(g.dialogue, "Input omega step size:"), g.step_label);
  // Trailing blanks of a label do not count ("Vol  " of the cell results is "Vol").
  int32 vol = gmCreateTextEntry(g.dialogue, 1, 4, 2, 1, "Vol  ", 5, GENTRY_DISPLAY_ONLY, 0, 2);
  EXPECT_EQ(platform::widget_labelled(g.dialogue, "Vol"), vol);
  EXPECT_EQ(platform::widget_labelled(g.dialogue, "Vol  "), vol);
  EXPECT_EQ(platform::widget_labelled(g.dialogue, "Vo"), 0);
  // menu_entry needs the right menu title. window_of gives the master for a menu entry, and the
  // dialogue for a radio toggle even though the toggle's parent is the box.
  EXPECT_EQ(platform::menu_entry("Utilities", "Delta-d/d"), g.calc_entry);
  EXPECT_EQ(platform::menu_entry("File", "Delta-d/d"), 0);
  EXPECT_EQ(platform::window_of(g.calc_entry), g.master);
  EXPECT_EQ(platform::window_of(g.opt_b), g.dialogue);
  // Of two widgets with one code, the one the user can reach.
  gmDrawWindow(g.other);
  int32 twin = gmCreatePushButton(g.dialogue, 1, 1, 1, 1, "Ok", 672);
  EXPECT_EQ(platform::widget_with_code(672), g.other_ok);
  gmRemoveWindow(g.other);
  gmDrawWindow(g.dialogue);
  EXPECT_EQ(platform::widget_with_code(672), twin);
}

}  // namespace
}  // namespace kalvoro::test
