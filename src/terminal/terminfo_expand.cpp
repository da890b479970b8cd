// Parameterized terminfo strings, expanded the way the terminfo library's
// tiparm expands them, so that every terminal gets the same bytes it got from
// the library: the same stack, the same formats, the same handling of odd strings.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "terminal/terminfo.hpp"

namespace {

constexpr int PARAMETERS = 9;
constexpr int STACK_DEPTH = 20;

// A printf conversion as a string gives it after '%': flags, width and
// precision, and where the letter that ends it stands.
struct Format {
  char text[16] = "%";
  const char* at = nullptr;  // the letter after the flags (a conversion or an operator)
};

bool is_conversion(char c) {
  return c == 'd' || c == 'c' || c == 's' || c == 'o' || c == 'x' || c == 'X';
}

Format read_format(const char* s) {
  Format f;
  f.at = s;
  // Most escapes carry no flags: a conversion or an operator straight away.
  const char first = *s;
  if (is_conversion(first)) {
    f.text[1] = first;
    f.text[2] = '\0';
    return f;
  }
  if (!std::isdigit(static_cast<unsigned char>(first)) && first != '.' && first != '#' &&
      first != ' ' && first != ':' && first != '-')
    return f;
  std::size_t n = 1;
  bool dot = false, minus_allowed = false, bad = false;
  int value = 0;
  const auto keep = [&](char c) {
    if (n + 2 < sizeof f.text) f.text[n++] = c;
    else bad = true;
  };
  for (; *s != '\0'; ++s) {
    const char c = *s;
    if (is_conversion(c)) {
      keep(c);
      break;
    }
    if (c == '.') {
      if (dot) bad = true;
      dot = true;
      value = 0;
      keep(c);
    } else if (c == '#' || c == ' ') {
      keep(c);
    } else if (c == ':') {
      minus_allowed = true;  // "%:-d": a flag, not the subtraction
    } else if (c == '-' && minus_allowed) {
      keep(c);
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      if (value <= 10000) value = value * 10 + (c - '0');  // past that it is dropped anyway
      if (value > 10000) bad = true;
      keep(c);
    } else {
      break;
    }
  }
  f.at = s;
  if (bad) {  // flags that make no sense are dropped
    f.text[1] = *s;
    n = 2;
  }
  f.text[n] = '\0';
  return f;
}

// What the string asks of its parameters: how many it takes by position, how
// many it pops without naming (strings in the older style), and whether one
// of them is a string, which these numeric expansions cannot give.
struct Analysis {
  int highest = 0;   // the highest %pN
  int unnamed = 0;   // values popped by conversions and operators with no %p before them
  bool string_parameter[PARAMETERS + 1] = {};
};

Analysis analyse(const char* text) {
  Analysis a;
  int last = -1;   // the parameter pushed last, while nothing has consumed it
  int level = -1;  // how deep the stack stands, as far as it can be followed
  const auto unnamed_pop = [&] {
    if (level < 0 && a.unnamed < 2) ++a.unnamed;
  };
  for (const char* cp = text; *cp != '\0'; ++cp) {
    if (*cp != '%') continue;
    cp = read_format(cp + 1).at;
    switch (*cp) {
      case 'd': case 'o': case 'x': case 'X': case 'c':
        if (last <= 0) unnamed_pop();
        level -= 1;
        last = -1;
        break;
      case 'l': case 's':
        if (last > 0) {
          level -= 1;
          a.string_parameter[last] = true;
        }
        unnamed_pop();
        break;
      case 'p':
        if (cp[1] != '\0') ++cp;
        if (*cp >= '0' && *cp <= '9') {
          ++level;
          last = *cp - '0';
          if (last > a.highest) a.highest = last;
        }
        break;
      case 'P':
        if (cp[1] != '\0') ++cp;
        break;
      case 'g':
        ++level;
        if (cp[1] != '\0') ++cp;
        break;
      case '\'':
        ++level;
        for (int k = 0; k < 2 && cp[1] != '\0'; ++k) ++cp;
        last = -1;
        break;
      case '{':
        ++level;
        if (cp[1] != '\0') ++cp;
        while (std::isdigit(static_cast<unsigned char>(*cp))) ++cp;
        break;
      case '+': case '-': case '*': case '/': case 'm': case 'A': case 'O':
      case '&': case '|': case '^': case '=': case '<': case '>':
        unnamed_pop();
        level -= 1;
        last = -1;
        break;
      case '!': case '~':
        unnamed_pop();
        last = -1;
        break;
      default:
        break;
    }
    if (*cp == '\0') break;
  }
  if (a.unnamed > PARAMETERS) a.unnamed = PARAMETERS;
  return a;
}

// Arithmetic as the terminal's int would do it, without overflow's undefined behaviour.
int wrap(std::int64_t value) { return static_cast<int>(static_cast<std::uint32_t>(value)); }

class Expander {
 public:
  explicit Expander(Expansion& out) : out_(out) { stack_[0] = stack_[1] = 0; }

  void put(int c) {
    if (out_.len + 1 >= sizeof out_.text) {
      overflow_ = true;
      return;
    }
    // A zero would end the string: it goes out as 0200, as the library sends it.
    out_.text[out_.len++] = static_cast<char>(c == 0 ? 0200 : c);
  }
  void put_formatted(const char* format, int number, bool as_text) {
    if (!as_text && format[1] == 'd' && format[2] == '\0') {  // plain decimal, the usual case
      put_decimal(number);
      return;
    }
    char piece[64];
    // The format is built only of flags, digits and one conversion letter.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = as_text ? std::snprintf(piece, sizeof piece, format, "")
                          : std::snprintf(piece, sizeof piece, format, number);
#pragma GCC diagnostic pop
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof piece) {
      overflow_ = true;
      return;
    }
    for (int i = 0; i < n; ++i) put(static_cast<unsigned char>(piece[i]));
  }
  void put_decimal(int number) {
    char digits[12];
    int n = 0;
    std::uint32_t magnitude = number < 0 ? 0u - static_cast<std::uint32_t>(number)
                                         : static_cast<std::uint32_t>(number);
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0) put('-');
    while (n > 0) put(digits[--n]);
  }
  void push(int value) {
    if (depth_ < STACK_DEPTH) stack_[depth_++] = value;
  }
  int pop() { return depth_ > 0 ? stack_[--depth_] : 0; }
  int& slot(int i) { return stack_[i]; }
  bool overflowed() const { return overflow_; }

 private:
  Expansion& out_;
  int stack_[STACK_DEPTH];  // below depth_ only, but for the two slots %i rewrites
  int depth_ = 0;
  bool overflow_ = false;
};

// From just after a false %t (or a %e), past the part that is not taken: to
// the %e or %; that closes it at this level (a %e only when stop_at_else).
const char* skip_part(const char* cp, bool stop_at_else) {
  int level = 0;
  for (; *cp != '\0'; ++cp) {
    if (*cp != '%') continue;
    ++cp;
    if (*cp == '?') {
      ++level;
    } else if (*cp == ';') {
      if (level == 0) return cp;
      --level;
    } else if (*cp == 'e' && level == 0 && stop_at_else) {
      return cp;
    }
    if (*cp == '\0') return cp;
  }
  return cp;
}

}  // namespace

ParameterizedString::ParameterizedString(const char* text) : text_(text) {
  if (text == nullptr) return;
  const Analysis analysis = analyse(text);
  const int taken = analysis.highest > analysis.unnamed ? analysis.highest : analysis.unnamed;
  for (int i = 1; i <= taken && i <= PARAMETERS; ++i)
    if (analysis.string_parameter[i]) return;
  numeric_ = true;
  // A string that names no parameter pops them in order, as termcap strings do.
  in_order_ = analysis.highest == 0;
  unnamed_ = analysis.unnamed;
}

Expansion ParameterizedString::expand(int p1, int p2) const {
  Expansion out;
  out.text[0] = '\0';
  if (!numeric_) return out;
  const char* const text = text_;
  const bool in_order = in_order_;
  int param[PARAMETERS] = {p1, p2};
  Expander ex(out);
  if (in_order)
    for (int i = unnamed_ - 1; i >= 0; --i) ex.push(param[i]);
  // Variables start at zero (the library keeps its upper-case ones from one
  // expansion to the next; no string the backend expands reads one it did not set).
  int statics[26], dynamics[26];
  bool variables_set = false;
  const auto variables = [&]() -> void {
    if (variables_set) return;
    variables_set = true;
    for (int i = 0; i < 26; ++i) statics[i] = dynamics[i] = 0;
  };
  bool incremented = false;

  for (const char* cp = text; *cp != '\0'; ++cp) {
    if (*cp != '%') {
      ex.put(static_cast<unsigned char>(*cp));
      continue;
    }
    const Format format = read_format(cp + 1);
    cp = format.at;
    int x = 0, y = 0;
    switch (*cp) {
      case '%': ex.put('%'); break;
      case 'd': case 'o': case 'x': case 'X': ex.put_formatted(format.text, ex.pop(), false); break;
      case 'c': ex.put(ex.pop()); break;
      case 's': ex.pop(); ex.put_formatted(format.text, 0, true); break;
      case 'l': ex.pop(); ex.push(0); break;  // no parameter here is a string
      case 'p':
        if (cp[1] != '\0') ++cp;
        if (*cp >= '1' && *cp <= '9') ex.push(param[*cp - '1']);
        break;
      case 'P':
        if (cp[1] != '\0') ++cp;
        variables();
        if (*cp >= 'A' && *cp <= 'Z') statics[*cp - 'A'] = ex.pop();
        else if (*cp >= 'a' && *cp <= 'z') dynamics[*cp - 'a'] = ex.pop();
        break;
      case 'g':
        if (cp[1] != '\0') ++cp;
        variables();
        if (*cp >= 'A' && *cp <= 'Z') ex.push(statics[*cp - 'A']);
        else if (*cp >= 'a' && *cp <= 'z') ex.push(dynamics[*cp - 'a']);
        break;
      case '\'':
        if (cp[1] != '\0') ++cp;
        ex.push(static_cast<unsigned char>(*cp));
        if (cp[1] != '\0') ++cp;
        break;
      case '{': {
        // The digits, and the character after them (the closing brace) taken with them.
        std::int64_t n = 0;
        if (cp[1] != '\0') ++cp;
        for (; std::isdigit(static_cast<unsigned char>(*cp)); ++cp) n = wrap(n * 10 + (*cp - '0'));
        ex.push(static_cast<int>(n));
        break;
      }
      case '+': y = ex.pop(); x = ex.pop(); ex.push(wrap(std::int64_t{x} + y)); break;
      case '-': y = ex.pop(); x = ex.pop(); ex.push(wrap(std::int64_t{x} - y)); break;
      case '*': y = ex.pop(); x = ex.pop(); ex.push(wrap(std::int64_t{x} * y)); break;
      case '/': y = ex.pop(); x = ex.pop(); ex.push(y != 0 ? wrap(std::int64_t{x} / y) : 0); break;
      case 'm': y = ex.pop(); x = ex.pop(); ex.push(y != 0 ? wrap(std::int64_t{x} % y) : 0); break;
      case 'A': y = ex.pop(); x = ex.pop(); ex.push(x != 0 && y != 0); break;
      case 'O': y = ex.pop(); x = ex.pop(); ex.push(x != 0 || y != 0); break;
      case '&': y = ex.pop(); x = ex.pop(); ex.push(x & y); break;
      case '|': y = ex.pop(); x = ex.pop(); ex.push(x | y); break;
      case '^': y = ex.pop(); x = ex.pop(); ex.push(x ^ y); break;
      case '=': y = ex.pop(); x = ex.pop(); ex.push(x == y); break;
      case '<': y = ex.pop(); x = ex.pop(); ex.push(x < y); break;
      case '>': y = ex.pop(); x = ex.pop(); ex.push(x > y); break;
      case '!': ex.push(!ex.pop()); break;
      case '~': ex.push(~ex.pop()); break;
      case 'i':
        // The first two parameters count from one, once per expansion.
        if (!incremented) {
          incremented = true;
          param[0] = wrap(std::int64_t{param[0]} + 1);
          param[1] = wrap(std::int64_t{param[1]} + 1);
          if (in_order) {
            ex.slot(0) = param[0];
            ex.slot(1) = param[1];
          }
        }
        break;
      case 't':
        if (ex.pop() == 0) cp = skip_part(cp + 1, true);
        break;
      case 'e': cp = skip_part(cp + 1, false); break;
      default: break;  // %? and %; mark places only; anything else is ignored
    }
    if (*cp == '\0') break;
  }
  out.ok = !ex.overflowed();
  out.text[out.len] = '\0';
  if (!out.ok) out.len = 0;
  return out;
}
