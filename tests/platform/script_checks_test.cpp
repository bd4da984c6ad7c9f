// The checks a session script makes beyond widget values: boxes not shown,
// list entries, the active window, what a file dialogue or browser offered,
// windows that share a title; and what the kit shows of a value and of a
// drawing at a place that is no number.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>

#include "kit_fixture.h"

namespace kalvoro::test {
namespace {

class ScriptChecks : public KitTest {};

int32 g_list = 0;

struct CheckCase {
  const char* name;
  const char* script;  // checks, then end
  const char* failure;  // "" = all checks hold
};

// A program that shows a box, the dialogue, a file dialogue and the browser,
// then waits.
void offer_everything(SmallGui& g) {
  // The title and message of this box are what the box cases match, and "KALVORO" is written in
  // capitals here. The arguments 3 and 0 are passed as they stand.
  gmDisplayMessageBox("KALVORO", "End of File", 3, 0);
  gmDrawWindow(g.dialogue);
  gmSetActiveWindow(g.dialogue);
  // The dialogue is offered with filter_index 2, folder "/data/" and name "run1.rfl". The cases
  // compare the filters joined as "label|pattern|label|pattern", and the preselected filter as the
  // text "2".
  OpenFileName ofn;
  ofn.title = "Open Input Data File";
  ofn.filters = {{"Standard", "*.rfl"}, {"All Formats", "*.*"}};
  ofn.filter_index = 2;
  ofn.initial_dir = "/data/";
  ofn.file = "run1.rfl";
  GetOpenFileNameA(ofn);
  std::string name = "run.log";
  // WIDSTR sets the title that the next BROWSE shows, so the browser cases look for "Open Log
  // File".
  WIDSTR("Open Log File");
  BROWSE(0, 0, 0, 0, name, "C:", "*.log|(Log File)|*.*|(All)");
  // The checks a case appends run at this wait. By then the dialogue and the browser have been
  // answered by the script's first two lines, so the checks can see both.
  gmAction();
}

TEST_F(ScriptChecks, EachCheckHoldsOrSaysWhatItFound) {
  // These two lines answer the dialogue and the browser in the order that offer_everything shows
  // them. Each case's checks follow, then "end" stops the final gmAction.
  const char* answers = "open \"Open Input Data File\" cancel\nbrowse cancel\n";
  const CheckCase cases[] = {
      {"box then no further box", "expect box \"KALVORO\" \"End of File\"\nexpect no box\n", ""},
      {"a box not checked", "expect no box\n", "expected no box; boxes shown since the last check:\n  \"KALVORO\" \"End of File\""},
      {"list entries in order",
       "expect entries \"Options\" \"Orthorhombic\" \"Monoclinic-b\" \"Monoclinic-c\" \"Orthorhombic\"\n",
       "has nothing labelled"},
      {"list entries by code-less place", "expect entries widget 6 24 \"Monoclinic-b\" \"Monoclinic-c\" \"Orthorhombic\"\n",
       ""},
      {"list entries that differ", "expect entries widget 6 24 \"Monoclinic-b\" \"Cubic\"\n",
       "the list holds \"Monoclinic-b\" \"Monoclinic-c\" \"Orthorhombic\""},
      {"active window", "expect active \"Options\"\n", ""},
      {"active window with a label in it", "expect active \"Options\" \"Input omega step size:\"\n", ""},
      {"another window active", "expect active \"KALVORO V3.5\"\n", "the active window is \"Options\", not \"KALVORO V3.5\""},
      {"what the file dialogue offered",
       "expect dialogue \"Open Input Data File\" folder \"/data/\" name \"run1.rfl\" filters "
       "\"Standard|*.rfl|All Formats|*.*\" filter 2\n",
       ""},
      {"another preselected filter", "expect dialogue \"Open Input Data File\" filter 1\n",
       "offered the filter \"2\", not \"1\""},
      {"another title", "expect dialogue \"Open Output Data File\"\n",
       "the last open-file dialogue shown is \"Open Input Data File\", not \"Open Output Data File\""},
      {"what the browser offered",
       "expect browser \"Open Log File\" folder \"C:\" name \"run.log\" filters \"*.log|(Log File)|*.*|(All)\"\n", ""},
      {"another proposed name", "expect browser \"Open Log File\" name \"run.exp\"\n",
       "offered the name \"run.log\", not \"run.exp\""},
      {"window shown by title and label", "expect shown \"Options\" \"Skip weak reflns\"\n", ""},
      {"a label the window does not hold", "expect hidden \"Options\" \"Nothing\"\n",
       "there is no window titled \"Options\" with \"Nothing\""},
  };
  // Each case starts from platform::reset, so boxes, dialogues and the active window left by one
  // case cannot satisfy or spoil the next case's checks.
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    platform::reset();
    SmallGui g;
    g.build();
    // The locator lambda captures nothing, so it reads this case's list from the global, which is
    // refreshed for every case.
    g_list = g.list;
    // Only place group 6, index 24 resolves, and to the list; every other place gives 0.
    platform::set_widget_locator([](int32 group, int32 index) { return group == 6 && index == 24 ? g_list : 0; });
    std::string failure = run_scripted(std::string(answers) + c.script + "end\n", [&] { offer_everything(g); });
    // An empty expected failure demands an exact empty result; otherwise the expected text only
    // has to appear somewhere in the failure.
    if (std::string(c.failure).empty())
      EXPECT_EQ(failure, "");
    else
      EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
  }
  // The locator is cleared so that later tests cannot reach a stale list through g_list.
  platform::set_widget_locator(nullptr);
}

TEST_F(ScriptChecks, WhatADialogueOffersCanBeCheckedBeforeItIsAnswered) {
  SmallGui g;
  g.build();
  // The expect line comes before the answer and still matches, so a check can look at a browser
  // while it waits. Its name and folder clauses are written here in the other order from the first
  // test.
  std::string failure = run_scripted(
      "expect browser \"Open Instrument Parameter File\" name \"run.par\" folder \"D:\"\nbrowse \"x.par\"\n", [] {
        std::string name = "run.par";
        WIDSTR("Open Instrument Parameter File");
        BROWSE(0, 0, 0, 0, name, "D:", "*.par|(Parameter File)");
      });
  EXPECT_EQ(failure, "");
  // The browser shown in the first run does not count as an open-file dialogue, so this check
  // fails with "no open-file dialogue has been shown".
  failure = run_scripted("expect dialogue \"Open Input Data File\"\nend\n", [] { gmAction(); });
  EXPECT_NE(failure.find("no open-file dialogue has been shown"), std::string::npos) << failure;
}

TEST_F(ScriptChecks, WindowsSharingATitleAreToldApartByWhatTheyShow) {
  TwoKalvoroWindows two;
  two.build();
  const int32 working = two.working, step = two.step_window;
  platform::clear_transcript();
  // Both windows are titled "Kalvoro", so each check also names a label, and that label decides
  // which window is tested.
  std::string failure = run_scripted(
      "expect shown \"Kalvoro\" \"Working; Please wait...\"\n"
      "expect hidden \"Kalvoro\" \"Input omega step size:\"\n"
      "expect active \"Kalvoro\" \"Working; Please wait...\"\n"
      "end\n",
      [&] {
        gmDrawWindow(working);
        gmSetActiveWindow(working);
        gmAction();
      });
  EXPECT_EQ(failure, "");
  // Removing the working window is logged as a hide. The transcript tells the two windows apart by
  // the label in brackets.
  gmRemoveWindow(working);
  gmDrawWindow(step);
  EXPECT_EQ(platform::transcript(), (std::vector<std::string>{
                                        "show \"Kalvoro\" (\"Working; Please wait...\")",
                                        "hide \"Kalvoro\" (\"Working; Please wait...\")",
                                        "show \"Kalvoro\" (\"Input omega step size:\")",
                                    }));
}

// One expected rendering: the field width in characters, the number of decimals, the stored value
// and the exact text shown.
struct ShownCase {
  int32 chars, decimals;
  float value;
  const char* shown;
};

TEST_F(KitTest, AValueIsShownWithinItsFieldsCharacters) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Decimals give way to width. For example, 123.25 with 3 decimals would need 7 characters, so it
  // shows as "123.25" in 6; 1234567 needs the "1.23E6" exponent form. Results that cannot fit,
  // such as 100 in 2 characters, NaN or infinity, fill the field with stars. A width of 0 keeps
  // every decimal, so 123456 shows as "123456.00".
  const ShownCase cases[] = {
      {6, 3, 1.5f, "1.500"},       {6, 3, 12.5f, "12.500"},     {6, 3, 123.25f, "123.25"},
      {6, 3, 1234.5f, "1234.5"},   {6, 1, 12345.6f, "12346"},   {6, 3, 123456.0f, "123456"},
      {6, 3, 1234567.0f, "1.23E6"}, {6, 3, -1234.5f, "-1234"},  {5, 0, 99999.0f, "99999"},
      {5, 0, 100000.0f, "1E5"},    {7, 2, -123.45f, "-123.45"}, {2, 0, -1.0f, "-1"},
      {6, 1, 1.0e9f, "1.0E9"},     {6, 3, -2.5e7f, "-2.5E7"},   {7, 1, 1.0e-30f, "0.0"},
      {6, 3, 1.0e30f, "1.0E30"},   {4, 0, -1.0e30f, "****"},    {2, 0, 100.0f, "**"},
      {6, 3, -0.0001f, "0.000"},   {6, 4, 0.02f, "0.0200"},     {8, 6, 0.70932f, "0.709320"},
      {6, 3, nan, "******"},       {6, 3, inf, "******"},       {0, 2, 123456.0f, "123456.00"},
  };
  for (const ShownCase& c : cases) {
    platform::Widget w;
    w.kind = platform::Kind::VALUE_ENTRY;
    w.chars = c.chars;
    w.decimals = c.decimals;
    w.value = c.value;
    // shown_value works from the widget alone; no window or drawing is needed.
    EXPECT_EQ(platform::shown_value(w), c.shown) << c.chars << " ch " << c.decimals << " dec " << c.value;
  }
}

TEST_F(ScriptChecks, ExpectValueComparesWhatTheFieldShows) {
  SmallGui g;
  g.build();
  gmDrawWindow(g.dialogue);
  gmSetValueSetting(g.step_field, 12345.678f);  // 6 ch, 4 dec: shows 12346
  // Both 12346 and 12345.9 pass, while 12345 fails. This means the expected number is judged by
  // how the field would show it: 12345.9 in six characters shows as 12346.
  EXPECT_EQ(run_scripted("expect value code 481 12346\nend\n", [] { gmAction(); }), "");
  EXPECT_EQ(run_scripted("expect value code 481 12345.9\nend\n", [] { gmAction(); }), "");
  std::string failure = run_scripted("expect value code 481 12345\nend\n", [] { gmAction(); });
  EXPECT_NE(failure.find("shows 12346, not 12345"), std::string::npos) << failure;
  gmSetValueSetting(g.step_field, 1.0e7f);  // too wide for six characters: exponent form
  // 1.00E7 and 1.0E7 both pass for the shown "1.00E7", but the stars are compared as written and
  // fail.
  EXPECT_EQ(run_scripted("expect value code 481 1.00E7\nend\n", [] { gmAction(); }), "");
  EXPECT_EQ(run_scripted("expect value code 481 1.0E7\nend\n", [] { gmAction(); }), "");
  failure = run_scripted("expect value code 481 ******\nend\n", [] { gmAction(); });
  EXPECT_NE(failure.find("shows 1.00E7, not ******"), std::string::npos) << failure;
  // The field's shown text is rounded, but the value it keeps is exactly the 1.0e7 that was set.
  EXPECT_EQ(gmEnqValueSetting(g.step_field), 1.0e7f) << "what is kept is never rounded";
}

TEST_F(KitTest, DrawingAtAPlaceThatIsNoNumberIsDroppedAndCounted) {
  SmallGui g;
  g.build();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  platform::clear_transcript();
  FRAACT(g.frame);
  // Four primitives are dropped: this second line, the next line, which starts from the NaN point,
  // the fill and the "A" text. The display list keeps only the first line and "B".
  MOVTO2(0, 0);
  LINTO2(100, 50);  // kept
  LINTO2(nan, 60);  // dropped
  LINTO2(120, 70);  // from a point that is no number: dropped
  MOVTO2(10, 10);
  RFILL(0, 0, 10, 10, inf, 20);  // dropped
  CHASIZ(3, nan);
  CHASTR("A");  // dropped
  CHASIZ(3, 4);
  CHASTR("B");  // kept
  EXPECT_EQ(platform::display_list(g.frame).size(), 2u);
  EXPECT_EQ(platform::dropped_primitives(), 4);
  // Each drop adds a transcript line that carries the running count: the first line says 1 and the
  // last says 4.
  EXPECT_EQ(platform::transcript().back(), "drawing dropped: text at a place that is no number (4 so far)");
  EXPECT_EQ(platform::transcript().front(), "drawing dropped: line at a place that is no number (1 so far)");
  // Neither "nan" nor "inf" may reach the SVG text of the frame.
  const std::string svg = platform::frame_svg(g.frame);
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_EQ(svg.find("inf"), std::string::npos);
}

TEST_F(ScriptChecks, ALayoutPictureIsWrittenAndNoNumberIsTypedIntoAField) {
  SmallGui g;
  g.build();
  gmDrawWindow(g.dialogue);
  const std::string dir = ::testing::TempDir();
  // The process id keeps the file name apart from the files of other test runs that share the temp
  // folder.
  const std::string name = "kalvoro_layout_" + std::to_string(::getpid()) + ".svg";
  // The third argument gives the folder in which the script's relative svg name is written.
  EXPECT_EQ(run_scripted("svg \"" + name + "\" layout \"Options\"\nend\n", [] { gmAction(); }, dir), "");
  std::ifstream in(dir + name);
  std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(svg.find("<title>Options</title>"), std::string::npos);
  std::remove((dir + name).c_str());
  std::string failure = run_scripted("svg \"x.svg\" layout \"Nowhere\"\nend\n", [] { gmAction(); });
  EXPECT_NE(failure.find("there is no window titled \"Nowhere\""), std::string::npos) << failure;
  for (const char* typed : {"nan", "inf", "-inf"}) {
    failure = run_scripted(std::string("set code 481 ") + typed + "\nend\n", [] { gmAction(); });
    EXPECT_NE(failure.find("is not a number for the value field"), std::string::npos) << failure;
  }
  EXPECT_EQ(gmEnqValueSetting(g.step_field), 0.02f);
}

TEST(ScriptParse, TheNewChecksReadToTheirItems) {
  platform::Script s = platform::parse_script(
      "expect no box\n"
      "expect entries widget 6 24 \"A\" \"B\"\n"
      "expect entries code 5\n"
      "expect active \"Kalvoro\" \"Working; Please wait...\"\n"
      "expect dialogue \"Open\" folder \"/d/\" name \"n\" filters \"A|*.a\" filter 2\n"
      "expect browser \"Log\" name \"run.log\"\n"
      "expect value code 5 *****\n",
      "t");
  // Seven lines read to seven items, one per line, in order.
  ASSERT_EQ(s.items.size(), 7u);
  EXPECT_EQ(s.items[0].kind, platform::ScriptItem::EXPECT_NO_BOX);
  EXPECT_EQ(s.items[1].texts, (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(s.items[2].texts.empty());
  EXPECT_EQ(s.items[3].text2, "Working; Please wait...");
  // The dialogue's four clauses are kept as name and text pairs in the order written, so filter is
  // the fourth.
  EXPECT_EQ(s.items[4].clauses.size(), 4u);
  EXPECT_EQ(s.items[4].clauses[3], (std::pair<std::string, std::string>{"filter", "2"}));
  EXPECT_EQ(s.items[5].kind, platform::ScriptItem::EXPECT_BROWSER);
  // A value written all in stars is kept as its text. "**1" mixes stars and digits and is refused.
  EXPECT_EQ(s.items[6].text1, "*****");
  // The browser accepts no filter clause, while the dialogue does; each message lists the clauses
  // that would have been accepted.
  const std::pair<const char*, const char*> bad[] = {
      {"expect no boxes", "expected no box"},
      {"expect browser \"Log\" filter 2", "expected folder, name, filters, found filter"},
      {"expect dialogue \"Open\" colour \"red\"", "expected folder, name, filters or filter, found colour"},
      {"expect value code 5 **1", "expected a number"},
  };
  for (const auto& [text, message] : bad) {
    try {
      platform::parse_script(text, "f");
      ADD_FAILURE() << text;
    } catch (const platform::ScriptFailure& f) {
      EXPECT_NE(std::string(f.what()).find(message), std::string::npos) << f.what();
    }
  }
}

}  // namespace
}  // namespace kalvoro::test
