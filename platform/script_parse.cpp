// Reading a session script into items (the format: docs/script-format.md).
#include <unistd.h>

#include <charconv>
#include <climits>
#include <fstream>
#include <sstream>

#include "platform/script.h"

namespace kalvoro::platform {

namespace {

// One word of a line; quoted records whether it came from double quotes, so a quoted "code" or
// "on" is plain text and never matches a keyword.
struct Token {
  std::string text;
  bool quoted = false;
};

// Splits one script line into tokens as soon as it is built, then hands them out left to right;
// each read consumes the next token or throws, so read_item can look ahead with at_word and
// at_quoted before it commits to a form.
class LineReader {
 public:
  LineReader(const std::string& name, int line, std::string_view source) : name_(name), line_(line) {
    tokenize(source);
  }

  // Every parse error leaves through here as a ScriptFailure prefixed with the script name and
  // line number, e.g. "run.script:7: missing a widget index".
  [[noreturn]] void fail(const std::string& message) const {
    throw ScriptFailure(name_ + ":" + std::to_string(line_) + ": " + message);
  }

  bool empty() const { return pos_ >= tokens_.size(); }
  bool at_word(std::string_view word) const {
    return !empty() && !tokens_[pos_].quoted && tokens_[pos_].text == word;
  }
  bool at_quoted() const { return !empty() && tokens_[pos_].quoted; }

  Token next(const char* what) {
    if (empty()) fail(std::string("missing ") + what);
    return tokens_[pos_++];
  }
  std::string word(const char* what) {
    Token t = next(what);
    if (t.quoted) fail(std::string("expected ") + what + ", found \"" + t.text + "\"");
    return t.text;
  }
  std::string quoted_text(const char* what) {
    Token t = next(what);
    if (!t.quoted) fail(std::string("expected ") + what + " in double quotes, found " + t.text);
    return t.text;
  }
  std::string any_text(const char* what) { return next(what).text; }

  // Accepts an optional leading '+' and otherwise only a whole decimal int32: "+12" gives 12,
  // while "12x", a lone "+" (b == e after the skip) and "3000000000" (out of range) all fail.
  int32 integer(const char* what) {
    Token t = next(what);
    int32 v = 0;
    const char* b = t.text.data();
    const char* e = b + t.text.size();
    if (!t.text.empty() && *b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e || b == e) fail(std::string("expected ") + what + ", found " + t.text);
    return v;
  }

  void finish() const {
    if (!empty()) fail("unexpected " + tokens_[pos_].text + " at the end of the line");
  }

 private:
  // Spaces, tabs and carriage returns separate tokens; a '#' starts a comment only where a token
  // would begin, so "a#b" stays one word.
  void tokenize(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
      char c = s[i];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i;
      } else if (c == '#') {
        break;
      } else if (c == '"') {
        Token t;
        t.quoted = true;
        ++i;
        bool closed = false;
        while (i < s.size()) {
          if (s[i] == '"') {
            // Inside quotes a doubled quote stands for one quote character: "say ""hi""" reads as
            // say "hi".
            if (i + 1 < s.size() && s[i + 1] == '"') {
              t.text += '"';
              i += 2;
              continue;
            }
            ++i;
            closed = true;
            break;
          }
          t.text += s[i++];
        }
        // An unclosed quote throws from the constructor, so the whole line is rejected before any
        // item is read.
        if (!closed) fail("a text in double quotes is not closed");
        tokens_.push_back(std::move(t));
      } else {
        // A bare word also ends at a double quote, so ab"c" gives the word ab followed by the
        // quoted text c.
        Token t;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r' && s[i] != '"') t.text += s[i++];
        tokens_.push_back(std::move(t));
      }
    }
  }

  std::string name_;
  int line_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
};

// Chooses the reference form from the first token: the keyword code or widget, which is consumed
// before its numbers are read, or a quoted window title that must be followed by a quoted label.
WidgetRef read_ref(LineReader& r) {
  WidgetRef ref;
  if (r.at_word("code")) {
    r.word("code");
    ref.kind = WidgetRef::CODE;
    ref.code = r.integer("a callback code");
  } else if (r.at_word("widget")) {
    r.word("widget");
    ref.kind = WidgetRef::PLACE;
    ref.group = r.integer("a window group");
    ref.index = r.integer("a widget index");
  } else if (r.at_quoted()) {
    ref.kind = WidgetRef::LABEL;
    ref.window = r.quoted_text("a window title");
    ref.label = r.quoted_text("a widget label");
  } else {
    r.fail("expected a widget: code N, widget GROUP INDEX, or \"Window\" \"Label\"");
  }
  return ref;
}

int32 on_off(LineReader& r) {
  std::string w = r.word("on or off");
  if (w == "on") return 1;
  if (w == "off") return 0;
  r.fail("expected on or off, found " + w);
}

ScriptItem read_item(LineReader& r) {
  ScriptItem it;
  std::string verb = r.word("an item");
  using K = ScriptItem;
  if (verb == "press") {
    it.kind = K::PRESS;
    it.ref = read_ref(r);
  } else if (verb == "menu") {
    it.kind = K::MENU;
    // Either two quoted texts, title then entry, or one text split at its first slash:
    // "File/Save/As" gives title "File" and entry "Save/As".
    std::string first = r.quoted_text("\"Title/Entry\"");
    if (r.at_quoted()) {
      it.text1 = first;
      it.text2 = r.quoted_text("a menu entry");
    } else {
      std::size_t slash = first.find('/');
      if (slash == std::string::npos) r.fail("a menu item is written \"Title/Entry\"");
      it.text1 = first.substr(0, slash);
      it.text2 = first.substr(slash + 1);
    }
  } else if (verb == "close") {
    it.kind = K::CLOSE;
    if (!r.empty()) it.text1 = r.quoted_text("a window title");
  } else if (verb == "ticks") {
    it.kind = K::TICKS;
    // until-stopped is stored as -1; a written count is checked to be at least 1, so it can never
    // be confused with that marker.
    if (r.at_word("until-stopped")) {
      r.word("until-stopped");
      it.number = -1;
    } else {
      it.number = r.integer("a number of ticks");
      if (it.number < 1) r.fail("the number of ticks must be at least 1");
    }
  } else if (verb == "end") {
    it.kind = K::END;
  } else if (verb == "set") {
    it.kind = K::SET;
    it.ref = read_ref(r);
    // The value may be quoted or bare and is kept as text; a trailing bare confirm after it sets
    // flag.
    it.text1 = r.any_text("the value or text to enter");
    if (r.at_word("confirm")) {
      r.word("confirm");
      it.flag = true;
    }
  } else if (verb == "toggle") {
    it.kind = K::TOGGLE;
    it.ref = read_ref(r);
    it.number = on_off(r);
  } else if (verb == "choose") {
    it.kind = K::CHOOSE;
    it.ref = read_ref(r);
    if (r.at_quoted())
      it.text1 = r.quoted_text("an entry");
    else
      it.number = r.integer("an entry number");
  } else if (verb == "answer") {
    it.kind = K::ANSWER;
    std::string a = r.word("yes, no, cancel or dismiss");
    // Each answer word maps to a fixed number stored in number; any other word fails.
    if (a == "yes") it.number = 6;
    else if (a == "no") it.number = 3;
    else if (a == "cancel") it.number = 1;
    else if (a == "dismiss") it.number = 0;
    else r.fail("expected yes, no, cancel or dismiss, found " + a);
  } else if (verb == "open") {
    it.kind = K::OPEN;
    it.text1 = r.quoted_text("the dialogue's title");
    if (r.at_word("cancel")) {
      r.word("cancel");
      it.flag = true;
    } else {
      it.text2 = r.quoted_text("a path");
      if (r.at_word("filter")) {
        r.word("filter");
        it.number = r.integer("a filter number");
        if (it.number < 1) r.fail("filters are numbered from 1");
      }
    }
  } else if (verb == "browse") {
    it.kind = K::BROWSE;
    if (r.at_word("cancel")) {
      r.word("cancel");
      it.flag = true;
    } else {
      it.text1 = r.quoted_text("a name");
    }
    if (r.at_word("title")) {
      r.word("title");
      it.text2 = r.quoted_text("the browser's title");
    }
  } else if (verb == "expect") {
    std::string what = r.word("what to expect");
    if (what == "box") {
      it.kind = K::EXPECT_BOX;
      it.text1 = r.quoted_text("the box's title");
      it.text2 = r.quoted_text("the box's text");
    } else if (what == "value") {
      it.kind = K::EXPECT_VALUE;
      it.ref = read_ref(r);
      it.text1 = r.any_text("a value");
      float v = 0;
      const char* b = it.text1.data();
      auto res = std::from_chars(b, b + it.text1.size(), v);
      // A value made only of asterisks is accepted in place of a number; otherwise the whole token
      // must parse as a float, so "1.5" passes and "1.5x" fails; text1 keeps the token as written
      // either way.
      bool stars = !it.text1.empty() && it.text1.find_first_not_of('*') == std::string::npos;
      if (!stars && (res.ec != std::errc() || res.ptr != b + it.text1.size()))
        r.fail("expected a number, found " + it.text1);
    } else if (what == "text") {
      it.kind = K::EXPECT_TEXT;
      it.ref = read_ref(r);
      it.text1 = r.quoted_text("a text");
    } else if (what == "toggle") {
      it.kind = K::EXPECT_TOGGLE;
      it.ref = read_ref(r);
      it.number = on_off(r);
    } else if (what == "status") {
      it.kind = K::EXPECT_STATUS;
      it.ref = read_ref(r);
      it.number = r.integer("a status 1, 0 or -1");
      if (it.number < -1 || it.number > 1) r.fail("a status is 1, 0 or -1");
    } else if (what == "shown" || what == "hidden" || what == "active") {
      it.kind = what == "shown" ? K::EXPECT_SHOWN : (what == "hidden" ? K::EXPECT_HIDDEN : K::EXPECT_ACTIVE);
      it.text1 = r.quoted_text("a window title");
      if (r.at_quoted()) it.text2 = r.quoted_text("a label in the window");
    } else if (what == "no") {
      if (r.word("box") != "box") r.fail("expected no box");
      it.kind = K::EXPECT_NO_BOX;
    } else if (what == "entries") {
      it.kind = K::EXPECT_ENTRIES;
      it.ref = read_ref(r);
      while (r.at_quoted()) it.texts.push_back(r.quoted_text("an entry"));
    } else if (what == "dialogue" || what == "browser") {
      it.kind = what == "dialogue" ? K::EXPECT_DIALOGUE : K::EXPECT_BROWSER;
      it.text1 = r.quoted_text("the title");
      while (!r.empty()) {
        std::string key = r.word("folder, name, filters or filter");
        // Clauses are kept in written order as key and text pairs; filter is allowed only for
        // dialogues and its number is stored as decimal text.
        if (key == "folder" || key == "name" || key == "filters") {
          it.clauses.emplace_back(key, r.quoted_text(key.c_str()));
        } else if (key == "filter" && it.kind == K::EXPECT_DIALOGUE) {
          it.clauses.emplace_back(key, std::to_string(r.integer("a filter number")));
        } else {
          r.fail("expected folder, name, filters" + std::string(it.kind == K::EXPECT_DIALOGUE ? " or filter" : "") +
                 ", found " + key);
        }
      }
    } else if (what == "timer") {
      it.kind = K::EXPECT_TIMER;
      std::string s = r.word("running or stopped");
      if (s != "running" && s != "stopped") r.fail("expected running or stopped, found " + s);
      it.flag = s == "running";
    } else {
      r.fail("cannot expect " + what +
             " (box, no box, value, text, toggle, status, entries, shown, hidden, active, dialogue, browser, timer)");
    }
  } else if (verb == "svg") {
    it.kind = K::SVG;
    it.text1 = r.quoted_text("a file name");
    if (r.at_word("layout")) {
      r.word("layout");
      it.text2 = r.quoted_text("a window title");
    }
  } else if (verb == "screenshot") {
    it.kind = K::SCREENSHOT;
    it.text1 = r.quoted_text("a file name");
    if (r.at_word("window")) {
      r.word("window");
      it.text2 = r.quoted_text("a window title");
    }
  } else {
    r.fail("unknown item " + verb);
  }
  r.finish();
  return it;
}

}  // namespace

Script parse_script(std::string_view text, const std::string& name, const std::string& base_dir) {
  Script script;
  script.name = name;
  script.base_dir = base_dir;
  int line = 0;
  std::size_t start = 0;
  bool ended = false;
  // Runs while start <= size so a last line without a newline is still read; the break once end
  // reaches the size stops after that line, e.g. "end\n" reads "end", then one empty line, then
  // stops.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view source = text.substr(start, end - start);
    ++line;
    start = end + 1;
    LineReader r(name, line, source);
    // Blank and comment-only lines make no item, and are allowed even after the end item.
    if (r.empty()) {
      if (end == text.size()) break;
      continue;
    }
    // Only a real item after end fails; the error carries that later line's number.
    if (ended) r.fail("nothing may follow the end item");
    ScriptItem it = read_item(r);
    it.line = line;
    // source is the line trimmed of spaces, tabs and a trailing carriage return, kept for messages
    // together with any trailing # comment.
    std::size_t b = source.find_first_not_of(" \t");
    std::size_t e = source.find_last_not_of(" \t\r");
    it.source = std::string(source.substr(b, e - b + 1));
    ended = it.kind == ScriptItem::END;
    script.items.push_back(std::move(it));
    if (end == text.size()) break;
  }
  return script;
}

Script load_script(const std::string& path) {
  // Binary mode keeps carriage returns in the text; the tokenizer treats them as spaces and the
  // source trim drops a trailing one.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ScriptFailure(path + ": the script cannot be read");
  std::ostringstream all;
  all << in.rdbuf();
  // The folder is made absolute now: the open-file dialogues change the
  // current folder while the session runs.
  std::size_t slash = path.find_last_of('/');
  // folder keeps its trailing slash so file names can be appended directly; a path with no slash
  // gives an empty folder.
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  if (folder.empty() || folder[0] != '/') {
    char cwd[PATH_MAX];
    // A relative folder is joined to the current folder, e.g. "tests/a.script" read in "/work"
    // gives "/work/tests/"; if getcwd fails the folder stays relative.
    if (::getcwd(cwd, sizeof cwd)) folder = std::string(cwd) + "/" + folder;
  }
  return parse_script(all.str(), path, folder);
}

}  // namespace kalvoro::platform
