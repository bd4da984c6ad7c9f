// Reading session scripts, and the failures a script that does not fit the
// program's course must give.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>

#include "kit_fixture.h"

namespace kalvoro::test {
namespace {

using platform::ScriptItem;

// Every item form is parsed once, and the test checks the fields that each kind fills.
TEST(ScriptParse, EachItemFormReadsToItsKindAndArguments) {
  const char* text = R"(# a session
press code 312
press widget 1 18
press "KALVORO V3.5" "Exit"      # by label
menu "Utilities/Delta-d/d"
menu "File" "Open data file"
close
close "Options"
ticks 3
ticks until-stopped
set widget 6 71 0.0005 confirm
set "Kalvoro" "Input omega step size:" "0.02"
toggle code 428 on
choose widget 6 24 "Orthorhombic"
choose widget 6 24 2
answer yes
answer dismiss
open "Open Input Data File" "data/run1.dat" filter 2
open "Open Output Data File" cancel
browse "run.log" title "Open Log File"
browse cancel
expect box "KALVORO" "Are you sure you want to exit the program?"
expect value widget 6 71 0.02
expect text widget 1 41 "TITLE ""QUOTED"""
expect toggle code 428 off
expect status widget 3 36 -1
expect shown "Options"
expect hidden "Other"
expect timer running
svg "plot.svg"
end
)";
  // The third argument, "/base/", is the folder used for relative paths.
  platform::Script s = platform::parse_script(text, "t.script", "/base/");
  ASSERT_EQ(s.items.size(), 30u);
  const auto& it = s.items;
  EXPECT_EQ(it[0].kind, ScriptItem::PRESS);
  EXPECT_EQ(it[0].ref.code, 312);
  EXPECT_EQ(it[0].line, 2);
  EXPECT_EQ(it[1].ref.kind, platform::WidgetRef::PLACE);
  // The line "widget 1 18" reads to group 1 and index 18, which combine as 1*100+18 = 118.
  EXPECT_EQ(it[1].ref.group * 100 + it[1].ref.index, 118);
  EXPECT_EQ(it[2].ref.window, "KALVORO V3.5");
  EXPECT_EQ(it[2].ref.label, "Exit");
  // source keeps the whole line as written, trailing comment included, even though the comment
  // adds nothing to the item.
  EXPECT_EQ(it[2].source, "press \"KALVORO V3.5\" \"Exit\"      # by label");
  EXPECT_EQ(it[3].text1, "Utilities");
  EXPECT_EQ(it[3].text2, "Delta-d/d");  // only the first "/" separates
  EXPECT_EQ(it[4].text2, "Open data file");
  // A bare close leaves text1 empty, while close "Options" fills it.
  EXPECT_EQ(it[5].text1, "");
  EXPECT_EQ(it[6].text1, "Options");
  EXPECT_EQ(it[7].number, 3);
  // "until-stopped" reads to -1, while a count such as 3 is kept as the number.
  EXPECT_EQ(it[8].number, -1);
  EXPECT_EQ(it[9].text1, "0.0005");
  // The word confirm sets flag; the set item without it leaves flag false.
  EXPECT_TRUE(it[9].flag);
  EXPECT_FALSE(it[10].flag);
  // "on" reads to 1.
  EXPECT_EQ(it[11].number, 1);
  EXPECT_EQ(it[12].text1, "Orthorhombic");
  // A choice by position keeps the number, here 2; a choice by entry text fills text1 instead.
  EXPECT_EQ(it[13].number, 2);
  EXPECT_EQ(it[14].number, 6);
  EXPECT_EQ(it[15].number, 0);
  EXPECT_EQ(it[16].text2, "data/run1.dat");
  // The filter clause fills number; the file name goes to text2.
  EXPECT_EQ(it[16].number, 2);
  EXPECT_TRUE(it[17].flag);
  EXPECT_EQ(it[18].text1, "run.log");
  EXPECT_EQ(it[18].text2, "Open Log File");
  EXPECT_TRUE(it[19].flag);
  EXPECT_EQ(it[20].kind, ScriptItem::EXPECT_BOX);
  // A doubled quote inside a quoted string reads as one quote character.
  EXPECT_EQ(it[22].text1, "TITLE \"QUOTED\"");
  EXPECT_EQ(it[24].number, -1);
  EXPECT_TRUE(it[27].flag);
  EXPECT_EQ(it[28].kind, ScriptItem::SVG);
  EXPECT_EQ(it[29].kind, ScriptItem::END);
}

// A one-line script that must fail to parse, with a piece of the message expected after the file
// and line prefix.
struct BadLine {
  const char* text;
  const char* message;  // part of the failure, after "f:LINE: "
};

TEST(ScriptParse, FaultyLinesNameTheLineAndTheFault) {
  const BadLine cases[] = {
      {"press", "expected a widget: code N"},
      {"press button 3", "expected a widget"},
      {"press code x12", "expected a callback code, found x12"},
      {"press widget 1", "missing a widget index"},
      {"press \"Window only\"", "missing a widget label"},
      {"menu \"FileOpen\"", "a menu item is written \"Title/Entry\""},
      {"ticks 0", "at least 1"},
      {"ticks many", "expected a number of ticks"},
      {"answer maybe", "expected yes, no, cancel or dismiss, found maybe"},
      {"open \"Open Input Data File\" \"x\" filter 0", "numbered from 1"},
      {"open run1.dat", "expected the dialogue's title in double quotes"},
      {"toggle code 5 yes", "expected on or off"},
      {"expect value code 5 abc", "expected a number, found abc"},
      {"expect status code 5 2", "a status is 1, 0 or -1"},
      {"expect weather", "cannot expect weather"},
      {"close \"Options\" now", "unexpected now at the end of the line"},
      {"set code 5 \"unclosed", "not closed"},
      {"jump", "unknown item jump"},
  };
  for (const BadLine& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = std::string("# first line\n") + c.text + "\n";
    try {
      platform::parse_script(text, "f", "");
      ADD_FAILURE() << "no failure";
    } catch (const platform::ScriptFailure& f) {
      std::string m = f.what();
      EXPECT_EQ(m.rfind("f:2: ", 0), 0u) << m;
      EXPECT_NE(m.find(c.message), std::string::npos) << m;
    }
  }
  // Nothing but blank lines and comments may follow end; a real item after it is refused.
  EXPECT_THROW(platform::parse_script("end\npress code 1\n", "f"), platform::ScriptFailure);
  EXPECT_NO_THROW(platform::parse_script("end\n\n# nothing after\n", "f"));
  // A script file that cannot be opened throws ScriptFailure, just as a faulty line does.
  EXPECT_THROW(platform::load_script("/nonexistent/dir/session.script"), platform::ScriptFailure);
}

// A mini program's course, and a script that does not fit it.
struct MismatchCase {
  const char* name;
  const char* script;
  std::function<void(SmallGui&)> program;
  const char* failure;  // "" = the run goes through
};

// wait_for keeps calling gmAction until the given callback code comes back. It has no other way
// out, so the script must deliver that code.
int32 wait_for(int32 code) {
  for (;;)
    if (gmAction() == code) return code;
}

class ScriptRun : public KitTest {};

TEST_F(ScriptRun, ScriptsThatDoNotFitTheProgramFailNamingBoth) {
  auto ask_exit = [](SmallGui&) { gmDisplayMessageBox("KALVORO", "Are you sure?", 1, GBUTTONS_YES_NO); };
  auto wait_event = [](SmallGui&) { gmAction(); };
  auto open_input = [](SmallGui&) {
    OpenFileName ofn;
    ofn.title = "Open Input Data File";
    ofn.filters = {{"Standard", "*.rfl"}, {"All Formats", "*.*"}};
    GetOpenFileNameA(ofn);
  };
  auto browse = [](SmallGui&) {
    std::string name;
    WIDSTR("Open Instrument Parameter File");
    BROWSE(0, 0, 0, 0, name, "D:", "*.par|(Parameter File)");
  };
  // A failure carries "session:N:" where N is the line of the item that was being matched. When
  // the script has run out there is no item, and therefore no number.
  const MismatchCase cases[] = {
      {"question answered by a press", "press code 101\n", ask_exit,
       "session:1: the program asks \"KALVORO\" \"Are you sure?\" (Yes/No), but the script's next item is: press "
       "code 101"},
      {"event answered by an answer", "answer yes\n", wait_event,
       "session:1: the program waits for an event, but the script's next item is: answer yes"},
      {"out of script in gmAction", "", wait_event,
       "session: the program waits for an event, but the script has run out (it has no end item)"},
      {"end item stops gmAction", "end\n", wait_event, ""},
      {"cancel for a Yes/No box", "answer cancel\n", ask_exit, "which has no Cancel"},
      {"dialogue of another title", "open \"Open Output Data File\" \"x.int\"\n", open_input,
       "the program shows the open-file dialogue \"Open Input Data File\", but the script answers the dialogue "
       "\"Open Output Data File\""},
      {"filter beyond the list", "open \"Open Input Data File\" \"x.rfl\" filter 3\n", open_input,
       "which has only 2 filters"},
      {"browser answered by a dialogue item", "open \"Open Input Data File\" cancel\n", browse,
       "the program shows the file browser \"Open Instrument Parameter File\", but the script's next item is: open"},
      {"browser of another title", "browse \"x.par\" title \"Open Log File\"\n", browse,
       "but the script answers the browser \"Open Log File\""},
      {"browser name too long", "browse \"a-name-of-thirty-one-characters\"\n", browse, "at most 30 characters"},
      {"press greyed", "press code 118\n",
       [](SmallGui& g) {
         gmSetWidgetStatus(g.start, 0);
         gmAction();
       },
       "session:1: the push button \"Start\" is greyed"},
      {"press out of view", "press code 118\n",
       [](SmallGui& g) {
         gmSetWidgetStatus(g.start, -1);
         gmAction();
       },
       "the push button \"Start\" is out of view"},
      {"press in hidden window", "press \"Options\" \"OK\"\n", wait_event,
       "the push button \"OK\" is in the window \"Options\", which is hidden"},
      {"menu under greyed title", "menu \"File/Open data file\"\n",
       [](SmallGui& g) {
         gmSetWidgetStatus(g.file, 0);
         gmAction();
       },
       "is in the menu title \"File\", which is greyed"},
      {"no such menu entry", "menu \"File/Print\"\n", wait_event, "there is no menu entry \"File/Print\""},
      {"no such code", "press code 999\n", wait_event, "no widget has the callback code 999"},
      {"no such window", "press \"Nowhere\" \"OK\"\n", wait_event, "there is no window titled \"Nowhere\""},
      {"ticks without a timer", "ticks 2\n", wait_event, "the timer is not running (0 of 2 given)"},
      {"timer stops before the ticks are given", "ticks 3\n",
       [](SmallGui&) {
         // The first tick delivers 990 and ends the wait. The timer is then defined again with
         // code 0, and the case expects it to count as stopped after 1 of the 3 ticks.
         gmDefineTimerCallback(50, 990);
         wait_for(990);
         gmDefineTimerCallback(50, 0);
         gmAction();
       },
       "the timer is not running (1 of 3 given)"},
      {"items left at the end", "press code 101\npress code 101\n", wait_event,
       "session:2: the program has ended, but the script's next item is: press code 101"},
      {"failed check", "expect box \"Kalvoro\" \"Data File read in successfully\"\nend\n",
       [](SmallGui&) {
         gmDisplayMessageBox("KALVORO", "End of File", 3, 0);
         gmAction();
       },
       "expected the box \"Kalvoro\" \"Data File read in successfully\"; boxes shown since the last check:\n  "
       "\"KALVORO\" \"End of File\""},
      {"radio toggle switched off", "toggle \"Options\" \"Alpha\" off\n",
       [](SmallGui& g) {
         gmDrawWindow(g.dialogue);
         gmAction();
       },
       "is switched off only by choosing another"},
      {"text into a value field", "set \"Options\" \"Input omega step size:\" fast\n",
       [](SmallGui& g) {
         gmDrawWindow(g.dialogue);
         gmAction();
       },
       "\"fast\" is not a number for the value field"},
  };
  for (const MismatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a reset kit and a fresh SmallGui, so statuses set by one program do
    // not carry into the next case.
    platform::reset();
    SmallGui g;
    g.build();
    std::string failure = run_scripted(c.script, [&] { c.program(g); });
    if (std::string(c.failure).empty())
      EXPECT_EQ(failure, "");
    else
      EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
  }
}

SmallGui* g_gui = nullptr;

TEST_F(ScriptRun, EditsAndChecksRunBeforeTheNextEventInOrder) {
  SmallGui g;
  g.build();
  g_gui = &g;
  platform::set_widget_locator([](int32 group, int32 index) { return group == 6 && index == 24 ? g_gui->list : 0; });
  std::vector<int32> codes;
  float step = 0;
  std::string text;
  int32 chosen = 0, entries = 0, count = 0;
  std::string failure = run_scripted(R"(
expect hidden "Options"
press code 101
expect shown "Options"
expect value "Options" "Input omega step size:" 0.02
set "Options" "Input omega step size:" 0.0005
set code 106 " 1 2  3" confirm
toggle "Options" "Gamma" on
toggle "Options" "Skip weak reflns" on
choose widget 6 24 "Orthorhombic"
expect value code 481 0.0005
expect toggle "Options" "Alpha" off
expect text code 106 " 1 2  3"
expect status code 118 0
press "Options" "OK"
end
)",
                                     [&] {
                                       codes.push_back(gmAction());  // 101
                                       gmDrawWindow(g.dialogue);
                                       // The Start button is greyed here, before the next wait, so
                                       // "expect status code 118 0" sees the new status.
                                       gmSetWidgetStatus(g.start, 0);
                                       // Four reporting events follow: 106, 564, 428 and 470, the
                                       // last from the OK press. The edits and checks between them
                                       // run first, in script order.
                                       for (int i = 0; i < 4; ++i) codes.push_back(gmAction());
                                       step = gmEnqValueSetting(g.step_field);
                                       text = gmEnqTextSetting(g.name_field);
                                       // chosen is 3 because "Orthorhombic" is the third entry,
                                       // after "Monoclinic-b" and "Monoclinic-c". This shows
                                       // positions counted from 1.
                                       gmEnqListStatus(g.list, entries, count, chosen);
                                       // This last wait meets the end item.
                                       gmAction();
                                     });
  EXPECT_EQ(failure, "");
  // The confirmed text field, the switched radio toggle and the free toggle report; the
  // unconfirmed value and the list choice do not.
  EXPECT_EQ(codes, (std::vector<int32>{101, 106, 564, 428, 470}));
  EXPECT_EQ(step, 0.0005f);
  EXPECT_EQ(text, " 1 2  3");
  EXPECT_EQ(chosen, 3);
  platform::set_widget_locator(nullptr);
}

}  // namespace
}  // namespace kalvoro::test

namespace kalvoro::test {
namespace {

TEST_F(ScriptRun, BrowserNamesComeBackPaddedToThirtyUnderTheLastTitle) {
  std::string first = "proposal.exp", second = "x";
  std::string failure = run_scripted("browse \"run\" title \"Open Log File\"\nbrowse cancel title \"Open Log File\"\n",
                                     [&] {
                                       WIDSTR("Open Log File");
                                       BROWSE(0, 0, 0, 0, first, "C:", "*.log|(Log File)|*.*|(All)");
                                       // Shown again after a failed open, without a new title.
                                       BROWSE(0, 0, 0, 0, second, "C:", "*.log|(Log File)|*.*|(All)");
                                     });
  EXPECT_EQ(failure, "");
  // The three-character answer "run" comes back padded with 27 spaces to 30 characters.
  EXPECT_EQ(first, "run" + std::string(27, ' '));
  // Cancel blanks the name to 30 spaces. The transcript shows that this second BROWSE still
  // carries "Open Log File", although WIDSTR was not called again.
  EXPECT_EQ(second, std::string(30, ' '));
  EXPECT_EQ(platform::transcript(), (std::vector<std::string>{"browse \"Open Log File\" -> \"run\"",
                                                              "browse \"Open Log File\" -> cancel"}));
}

}  // namespace
}  // namespace kalvoro::test

namespace kalvoro::test {
namespace {

TEST_F(ScriptRun, WindowsSharingATitleAreSearchedShownFirst) {
  // The working window and the omega-step window are both titled "Kalvoro".
  TwoKalvoroWindows two;
  two.build();
  const int32 working = two.working, step_window = two.step_window, field = two.field;
  float step = 0;
  // Only step_window is drawn, so "Kalvoro" with the omega label finds that window even though the
  // working window has the same title.
  std::string failure = run_scripted(R"(expect shown "Kalvoro"
expect value "Kalvoro" "Input omega step size:" 0.02
set "Kalvoro" "Input omega step size:" 0.05
press "Kalvoro" "Ok"
)",
                                     [&] {
                                       gmDrawWindow(step_window);
                                       // The script's press on "Ok" must come back as code 672.
                                       EXPECT_EQ(gmAction(), 672);
                                       step = gmEnqValueSetting(field);
                                       gmRemoveWindow(step_window);
                                     });
  EXPECT_EQ(failure, "");
  EXPECT_EQ(step, 0.05f);
  // After gmRemoveWindow, windows_titled still lists both windows, with the working window first.
  EXPECT_EQ(platform::windows_titled("Kalvoro"), (std::vector<int32>{working, step_window}));
}

}  // namespace
}  // namespace kalvoro::test

namespace kalvoro::test {
namespace {

TEST(ScriptLoad, RelativePathsAreTakenFromTheScriptsFolderWhereverTheProgramMoves) {
  char tmpl[] = "/tmp/kalvoro-load-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  // The script names a relative data path, so the script's own folder must be recorded when it is
  // loaded.
  std::ofstream(dir + "/s.script") << "open \"Open Input Data File\" \"data/run1.rfl\"\nend\n";
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The script is loaded by a name relative to the temp folder. The old working directory is
  // restored before the checks, so a failed assertion cannot leave the process in the temp folder.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  platform::Script s = platform::load_script("s.script");
  ASSERT_EQ(chdir(cwd), 0);
  // base_dir becomes the absolute folder with a trailing "/", while name stays exactly as it was
  // passed.
  EXPECT_EQ(s.base_dir, dir + "/");
  EXPECT_EQ(s.name, "s.script");
  ASSERT_EQ(s.items.size(), 2u);
  std::remove((dir + "/s.script").c_str());
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace kalvoro::test
