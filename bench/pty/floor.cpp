#include "bench/pty/floor.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace pty_bench {

namespace {

constexpr int unreachable = INT_MAX / 4;
constexpr int columns_plus_one = term_cols + 1; // column term_cols: after the last, not known
constexpr int longest_resend = 8;               // cells sent again instead of a move, at most

// The rendition of the pen, as libvterm keeps it.
struct Pen {
    VTermColor fg;
    VTermColor bg;
    bool bold = false;
    bool underline = false;
    bool blink = false;
    bool reverse = false;
};

bool same_pen(const Pen& a, const Pen& b) {
    return vterm_color_is_equal(&a.fg, &b.fg) && vterm_color_is_equal(&a.bg, &b.bg) &&
           a.bold == b.bold && a.underline == b.underline && a.blink == b.blink &&
           a.reverse == b.reverse;
}

Pen pen_of(const Cell& c) { return {c.fg, c.bg, c.bold, c.underline, c.blink, c.reverse}; }

bool blank(const Cell& c) { return c.text == " "; }

// A blank that shows only its background: any pen of that background writes it.
bool plain_blank(const Cell& c) { return blank(c) && !c.underline && !c.reverse; }

bool pen_writes(const Pen& pen, const Cell& want) {
    if (!vterm_color_is_equal(&pen.bg, &want.bg) || pen.underline != want.underline ||
        pen.blink != want.blink || pen.reverse != want.reverse) {
        return false;
    }
    return plain_blank(want) || (vterm_color_is_equal(&pen.fg, &want.fg) && pen.bold == want.bold);
}

std::string csi(int n, char final) {
    std::string s = "\x1b[";
    if (n != 1) {
        s += std::to_string(n);
    }
    return s + final;
}

std::string shorter(const std::string& a, const std::string& b) {
    return b.size() < a.size() ? b : a;
}

std::string colour_param(const VTermColor& c, bool fg) {
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) {
        return fg ? "39" : "49";
    }
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        int i = c.indexed.idx;
        if (i < 8) {
            return (fg ? "3" : "4") + std::to_string(i);
        }
        if (i < 16) {
            return (fg ? "9" : "10") + std::to_string(i - 8);
        }
        return (fg ? "38;5;" : "48;5;") + std::to_string(i);
    }
    return std::string(fg ? "38;2;" : "48;2;") + std::to_string(c.rgb.red) + ";" +
           std::to_string(c.rgb.green) + ";" + std::to_string(c.rgb.blue);
}

void add(std::string& params, const std::string& p) {
    if (!params.empty()) {
        params += ';';
    }
    params += p;
}

// The shortest SGR from `from` to `to`: the parameters that change, or a reset and those that
// differ from the defaults.
std::string sgr(const Pen& from, const Pen& to) {
    if (same_pen(from, to)) {
        return "";
    }
    std::string delta;
    std::string reset;
    auto flag = [&](bool have, bool want, int on, int off) {
        if (have != want) {
            add(delta, std::to_string(want ? on : off));
        }
        if (want) {
            add(reset, std::to_string(on));
        }
    };
    flag(from.bold, to.bold, 1, 22);
    flag(from.underline, to.underline, 4, 24);
    flag(from.blink, to.blink, 5, 25);
    flag(from.reverse, to.reverse, 7, 27);
    if (!vterm_color_is_equal(&from.fg, &to.fg)) {
        add(delta, colour_param(to.fg, true));
    }
    if (!VTERM_COLOR_IS_DEFAULT_FG(&to.fg)) {
        add(reset, colour_param(to.fg, true));
    }
    if (!vterm_color_is_equal(&from.bg, &to.bg)) {
        add(delta, colour_param(to.bg, false));
    }
    if (!VTERM_COLOR_IS_DEFAULT_BG(&to.bg)) {
        add(reset, colour_param(to.bg, false));
    }
    return shorter("\x1b[" + delta + "m", "\x1b[" + (reset.empty() ? "" : "0;" + reset) + "m");
}

// The DEC line-drawing letter of a glyph, or 0.
char dec_letter(const std::string& text) {
    static const std::map<std::string, char> letters = {
        {"\u25c6", '`'}, {"\u2592", 'a'}, {"\u00b0", 'f'}, {"\u00b1", 'g'}, {"\u2518", 'j'},
        {"\u2510", 'k'}, {"\u250c", 'l'}, {"\u2514", 'm'}, {"\u253c", 'n'}, {"\u2500", 'q'},
        {"\u251c", 't'}, {"\u2524", 'u'}, {"\u2534", 'v'}, {"\u252c", 'w'}, {"\u2502", 'x'},
        {"\u2264", 'y'}, {"\u2265", 'z'}, {"\u03c0", '{'}, {"\u2260", '|'}, {"\u00a3", '}'},
        {"\u00b7", '~'}};
    auto it = letters.find(text);
    return it == letters.end() ? '\0' : it->second;
}

// The bytes of a glyph with G0 as given (`dec`: the line set); nothing where it cannot go out
// so (a letter the line set takes, or text beyond ASCII, which libvterm would take as UTF-8
// past the line set).
std::optional<std::string> glyph(const std::string& text, bool dec) {
    if (!dec) {
        return text;
    }
    if (text.size() == 1) {
        auto c = static_cast<unsigned char>(text[0]);
        if (c >= 0x5F && c <= 0x7E) {
            return std::nullopt;
        }
        return text;
    }
    if (char letter = dec_letter(text); letter != '\0') {
        return std::string(1, letter);
    }
    return std::nullopt;
}

// The scroll region (rows, 0-based); `set` false: the whole screen.
struct Region {
    bool set = false;
    int top = 0;
    int bottom = term_rows - 1;
};

std::string vertical(int r, int y, const Region& region) {
    if (r == y) {
        return "";
    }
    std::string vpa = csi(y + 1, 'd');
    bool crosses = region.set && (y > r ? r <= region.bottom && y > region.bottom
                                        : r >= region.top && y < region.top);
    if (crosses) {
        return vpa;
    }
    if (y > r) {
        return shorter(shorter(std::string(static_cast<size_t>(y - r), '\n'), csi(y - r, 'B')),
                       vpa);
    }
    std::string ri;
    for (int i = r; i > y; --i) {
        ri += "\x1bM";
    }
    return shorter(shorter(ri, csi(r - y, 'A')), vpa);
}

std::string horizontal(int c, int x) {
    std::string cha = csi(x + 1, 'G');
    if (c == x) {
        return "";
    }
    if (x > c) {
        return shorter(csi(x - c, 'C'), cha);
    }
    std::string bs(static_cast<size_t>(c - x), '\b');
    return shorter(shorter(bs, csi(c - x, 'D')), cha);
}

// The cheapest move from (column c, row r) to (x, y); c -1: the column is not known.
std::string move(int c, int r, int x, int y, const Region& region) {
    if (c == x && r == y) {
        return "";
    }
    std::string cup = "\x1b[";
    if (x != 0 || y != 0) {
        cup += std::to_string(y + 1);
        if (x != 0) {
            cup += ";" + std::to_string(x + 1);
        }
    }
    cup += 'H';
    std::string v = vertical(r, y, region);
    std::string best = cup;
    if (c >= 0) {
        best = shorter(best, v + horizontal(c, x));
    }
    best = shorter(best, v + "\r" + (x > 0 ? csi(x, 'C') : ""));
    best = shorter(best, v + csi(x + 1, 'G'));
    return best;
}

// Where the search stands: the cells as they will be before the rows are written, the cursor,
// the pen, G0 and the region, and the bytes that got it there.
struct Start {
    std::vector<Cell> cells;
    int col;
    int row;
    Pen pen;
    bool dec;
    Region region;
    std::string bytes;
};

// One node of the search: its cost, the node it was reached from and the bytes sent on the way.
struct Step {
    int cost = unreachable;
    int from = -1;
    bool from_entry = false; // `from` is a state between rows, not a node of this row
    std::string bytes;
};

class Search {
public:
    Search(const Start& start, const Screen& after, std::vector<Pen> pens, Family family)
        : start_(start), after_(after), pens_(std::move(pens)), family_(family) {
        for (int y = 0; y < term_rows; ++y) {
            int next = -1;
            for (int x = term_cols - 1; x >= 0; --x) {
                bool differs =
                    !same_look(start.cells[static_cast<size_t>(y * term_cols + x)], after.at(y, x));
                fix_[static_cast<size_t>(y)][static_cast<size_t>(x)] = differs;
                next = differs ? x : next;
                next_fix_[static_cast<size_t>(y)][static_cast<size_t>(x)] = next;
            }
        }
        for (size_t p = 0; p < pens_.size(); ++p) {
            if (same_pen(pens_[p], start.pen)) {
                start_pen_ = static_cast<int>(p);
            }
        }
    }

    // The cheapest encoding from the start, or nothing where no encoding of the family reaches
    // the next screen.
    std::optional<std::string> run() {
        int states = columns_plus_one * static_cast<int>(pens_.size()) * 2;
        std::vector<Step> between(static_cast<size_t>(states));
        between[static_cast<size_t>(state(start_.col, start_pen_, start_.dec))].cost = 0;
        std::vector<std::vector<Step>> rows;
        std::vector<std::vector<Step>> betweens = {between};
        std::vector<int> visited;
        int row = start_.row;
        for (int y = 0; y < term_rows; ++y) {
            if (first_fix(y, 0) < 0) {
                continue;
            }
            std::vector<Step> nodes = enter_row(betweens.back(), row, y);
            std::vector<Step> next(static_cast<size_t>(states));
            walk_row(y, nodes, next);
            rows.push_back(std::move(nodes));
            betweens.push_back(std::move(next));
            visited.push_back(y);
            row = y;
        }
        // The cursor where it shows, and its visibility.
        std::string visibility;
        if (after_.cursor_visible != start_visible_) {
            visibility = after_.cursor_visible ? "\x1b[?25h" : "\x1b[?25l";
        }
        int best = -1;
        int best_cost = unreachable;
        std::string best_tail;
        const std::vector<Step>& last = betweens.back();
        for (int s = 0; s < states; ++s) {
            if (last[static_cast<size_t>(s)].cost >= unreachable) {
                continue;
            }
            std::string tail = visibility;
            if (after_.cursor_visible) {
                tail = move(col_of(s), row, after_.cursor_col, after_.cursor_row, start_.region) +
                       visibility;
            }
            int cost = last[static_cast<size_t>(s)].cost + static_cast<int>(tail.size());
            if (cost < best_cost) {
                best_cost = cost;
                best = s;
                best_tail = tail;
            }
        }
        if (best < 0) {
            return std::nullopt;
        }
        return start_.bytes + trace(rows, betweens, best) + best_tail;
    }

    void start_visible(bool visible) { start_visible_ = visible; }

private:
    int pen_count() const { return static_cast<int>(pens_.size()); }
    int node(int x, int p, bool dec) const { return (x * pen_count() + p) * 2 + (dec ? 1 : 0); }
    int state(int col, int p, bool dec) const { return node(col < 0 ? term_cols : col, p, dec); }
    static int x_of(int n, int pens) { return n / 2 / pens; }
    int col_of(int s) const {
        int x = x_of(s, pen_count());
        return x == term_cols ? -1 : x;
    }
    int pen_of_node(int n) const { return (n / 2) % pen_count(); }
    static bool dec_of(int n) { return (n & 1) != 0; }

    const Cell& want(int x, int y) const { return after_.at(y, x); }
    bool fix(int x, int y) const { return fix_[static_cast<size_t>(y)][static_cast<size_t>(x)]; }
    // The first cell from x on in row y that is to be written, or -1.
    int first_fix(int y, int x) const {
        return x >= term_cols ? -1 : next_fix_[static_cast<size_t>(y)][static_cast<size_t>(x)];
    }

    static void relax(std::vector<Step>& steps, int to, int cost, int from, bool from_entry,
                      std::string bytes) {
        Step& s = steps[static_cast<size_t>(to)];
        if (cost < s.cost) {
            s = {cost, from, from_entry, std::move(bytes)};
        }
    }

    // The row's first nodes: from each state after the rows above, a move to the first cell to
    // be written or a few cells before it (sent again in passing).
    std::vector<Step> enter_row(const std::vector<Step>& before, int row, int y) {
        std::vector<Step> nodes(static_cast<size_t>(columns_plus_one * pen_count() * 2));
        int first = first_fix(y, 0);
        for (int s = 0; s < static_cast<int>(before.size()); ++s) {
            int cost = before[static_cast<size_t>(s)].cost;
            if (cost >= unreachable) {
                continue;
            }
            for (int x = std::max(0, first - longest_resend); x <= first; ++x) {
                std::string m = move(col_of(s), row, x, y, start_.region);
                relax(nodes, node(x, pen_of_node(s), dec_of(s)), cost + static_cast<int>(m.size()),
                      s, true, m);
            }
        }
        return nodes;
    }

    // The columns where a run of cells of one look from x may end: where a stretch of cells to
    // be written ends, and the run's own end.
    std::vector<int> run_ends(int x, int y, int run_end) const {
        std::vector<int> ends;
        for (int e = x; e <= run_end; ++e) {
            if ((fix(e, y) && (e == run_end || !fix(e + 1, y))) || e == run_end) {
                ends.push_back(e);
            }
        }
        return ends;
    }

    void walk_row(int y, std::vector<Step>& nodes, std::vector<Step>& exits) {
        for (int x = 0; x <= term_cols; ++x) {
            for (int p = 0; p < pen_count(); ++p) {
                // G0 switched where the cursor stands.
                Step a = nodes[static_cast<size_t>(node(x, p, false))];
                Step b = nodes[static_cast<size_t>(node(x, p, true))];
                if (a.cost < unreachable && family_.line_set) {
                    relax(nodes, node(x, p, true), a.cost + 3, node(x, p, false), false, "\x1b(0");
                }
                if (b.cost < unreachable) {
                    relax(nodes, node(x, p, false), b.cost + 3, node(x, p, true), false, "\x1b(B");
                }
            }
            for (int p = 0; p < pen_count(); ++p) {
                for (bool dec : {false, true}) {
                    int n = node(x, p, dec);
                    if (nodes[static_cast<size_t>(n)].cost < unreachable) {
                        leave(x, y, p, dec, n, nodes, exits);
                    }
                }
            }
        }
    }

    // Where node n (its cursor at x, in row y) stands when the node is left: the edges that
    // leave it relax the nodes of the row and the states after it.
    struct From {
        int x;
        int y;
        bool dec;
        int n;
        int cost;
        std::vector<Step>& nodes;
        std::vector<Step>& exits;
    };

    // Every way on from node n, at column x with pen p.
    void leave(int x, int y, int p, bool dec, int n, std::vector<Step>& nodes,
               std::vector<Step>& exits) {
        From from{x, y, dec, n, nodes[static_cast<size_t>(n)].cost, nodes, exits};
        int next = x < term_cols ? first_fix(y, x) : -1;
        if (next < 0) {
            relax(exits, state(x < term_cols ? x : -1, p, dec), from.cost, n, false, "");
            return;
        }
        if (!fix(x, y)) {
            for (int to = x + 1; to <= next; ++to) {
                std::string m = horizontal(x, to);
                relax(nodes, node(to, p, dec), from.cost + static_cast<int>(m.size()), n, false, m);
            }
        }
        const Cell& w = want(x, y);
        int run_end = x;
        while (run_end + 1 < term_cols && same_look(want(run_end + 1, y), w)) {
            ++run_end;
        }
        std::vector<int> ends = run_ends(x, y, run_end);
        for (int q = 0; q < pen_count(); ++q) {
            if (!pen_writes(pens_[static_cast<size_t>(q)], w)) {
                continue;
            }
            std::string pen = sgr(pens_[static_cast<size_t>(p)], pens_[static_cast<size_t>(q)]);
            write(from, q, pen, ends);
            if (plain_blank(w) && !w.blink) {
                erase(from, q, pen, ends, run_end);
            }
        }
    }

    // The glyph at the cursor in pen q (`pen` the SGR to it), alone or repeated to each of
    // `ends`.
    void write(const From& from, int q, const std::string& pen, const std::vector<int>& ends) {
        std::optional<std::string> g = glyph(want(from.x, from.y).text, from.dec);
        if (!g) {
            return;
        }
        std::string written = pen + *g;
        relax(from.nodes, node(from.x + 1, q, from.dec),
              from.cost + static_cast<int>(written.size()), from.n, false, written);
        for (int e : ends) {
            if (e > from.x && family_.repeat) {
                std::string rep = written + csi(e - from.x, 'b');
                relax(from.nodes, node(e + 1, q, from.dec),
                      from.cost + static_cast<int>(rep.size()), from.n, false, rep);
            }
        }
    }

    // The blanks from the cursor erased in pen q: to the end of the row (EL, where the run of
    // blanks reaches it) or to each of `ends` (ECH), the cursor staying where it is.
    void erase(const From& from, int q, const std::string& pen, const std::vector<int>& ends,
               int run_end) {
        int x = from.x;
        if (run_end == term_cols - 1) {
            std::string el = pen + "\x1b[K";
            relax(from.exits, state(x, q, from.dec), from.cost + static_cast<int>(el.size()),
                  from.n, false, el);
        }
        for (int e : ends) {
            std::string ech = pen + csi(e - x + 1, 'X');
            int after = e + 1 < term_cols ? first_fix(from.y, e + 1) : -1;
            if (after < 0) {
                relax(from.exits, state(x, q, from.dec), from.cost + static_cast<int>(ech.size()),
                      from.n, false, ech);
                continue;
            }
            for (int to : {e + 1, after}) {
                std::string m = ech + horizontal(x, to);
                relax(from.nodes, node(to, q, from.dec), from.cost + static_cast<int>(m.size()),
                      from.n, false, m);
            }
        }
    }

    std::string trace(const std::vector<std::vector<Step>>& rows,
                      const std::vector<std::vector<Step>>& betweens, int s) const {
        std::vector<std::string> parts;
        for (size_t r = rows.size(); r-- > 0;) {
            const Step& exit = betweens[r + 1][static_cast<size_t>(s)];
            parts.push_back(exit.bytes);
            int n = exit.from;
            for (;;) {
                const Step& step = rows[r][static_cast<size_t>(n)];
                parts.push_back(step.bytes);
                if (step.from_entry) {
                    s = step.from;
                    break;
                }
                n = step.from;
            }
        }
        std::string bytes;
        for (size_t i = parts.size(); i-- > 0;) {
            bytes += parts[i];
        }
        return bytes;
    }

    const Start& start_;
    const Screen& after_;
    std::vector<Pen> pens_;
    Family family_;
    int start_pen_ = 0;
    bool start_visible_ = true;
    std::array<std::array<bool, term_cols>, term_rows> fix_{};
    std::array<std::array<int, term_cols>, term_rows> next_fix_{};
};

// The pens a search needs: the start's, and each foreground of a glyph to be written with each
// background and rendition of a cell to be written.
std::vector<Pen> pens_for(const Start& start, const Screen& after) {
    std::vector<VTermColor> fgs = {start.pen.fg};
    std::vector<Pen> backs = {start.pen};
    auto add_fg = [&](const VTermColor& c) {
        if (std::none_of(fgs.begin(), fgs.end(),
                         [&](const VTermColor& f) { return vterm_color_is_equal(&f, &c); })) {
            fgs.push_back(c);
        }
    };
    for (size_t i = 0; i < after.cells.size(); ++i) {
        const Cell& w = after.cells[i];
        if (same_look(start.cells[i], w)) {
            continue;
        }
        if (!plain_blank(w)) {
            add_fg(w.fg);
        }
        Pen back = pen_of(w);
        if (std::none_of(backs.begin(), backs.end(), [&](const Pen& b) {
                return vterm_color_is_equal(&b.bg, &back.bg) && b.bold == back.bold &&
                       b.underline == back.underline && b.blink == back.blink &&
                       b.reverse == back.reverse;
            })) {
            backs.push_back(back);
        }
    }
    std::vector<Pen> pens = {start.pen};
    for (const Pen& b : backs) {
        for (const VTermColor& fg : fgs) {
            Pen p = b;
            p.fg = fg;
            if (std::none_of(pens.begin(), pens.end(),
                             [&](const Pen& q) { return same_pen(q, p); })) {
                pens.push_back(p);
            }
        }
    }
    return pens;
}

// What the program left before the step: the pen, G0 and the scroll region.
struct Modes {
    Pen pen;
    bool dec = false;
    Region region;
};

Modes modes_after(VTerm* vt, const std::string& history) {
    Modes m;
    VTermState* state = vterm_obtain_state(vt);
    VTermValue v{};
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
    m.pen.fg = v.color;
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
    m.pen.bg = v.color;
    vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &v);
    m.pen.bold = v.boolean != 0;
    vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &v);
    m.pen.underline = v.number != 0;
    vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &v);
    m.pen.blink = v.boolean != 0;
    vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &v);
    m.pen.reverse = v.boolean != 0;
    // G0 and the region from the last sequences that set them.
    size_t line_set = history.rfind("\x1b(0");
    size_t ascii = history.rfind("\x1b(B");
    m.dec = line_set != std::string::npos && (ascii == std::string::npos || ascii < line_set);
    for (size_t at = history.find("\x1b["); at != std::string::npos;
         at = history.find("\x1b[", at + 2)) {
        size_t i = at + 2;
        while (i < history.size() &&
               ((history[i] >= '0' && history[i] <= '9') || history[i] == ';')) {
            ++i;
        }
        if (i < history.size() && history[i] == 'r') {
            std::string params = history.substr(at + 2, i - at - 2);
            size_t semi = params.find(';');
            int top = std::atoi(params.substr(0, semi).c_str());
            int bottom = semi == std::string::npos ? 0 : std::atoi(params.c_str() + semi + 1);
            top = top <= 0 ? 0 : top - 1;
            bottom = bottom <= 0 ? term_rows - 1 : bottom - 1;
            m.region = {top != 0 || bottom != term_rows - 1, top, bottom};
        }
    }
    return m;
}

struct Replay {
    VTerm* vt;
    bool cursor_visible = true;
    explicit Replay(const std::string& history) {
        vt = vterm_new(term_rows, term_cols);
        vterm_set_utf8(vt, 1);
        VTermScreen* screen = vterm_obtain_screen(vt);
        static const VTermScreenCallbacks callbacks = {
            .damage = nullptr,
            .moverect = nullptr,
            .movecursor = nullptr,
            .settermprop =
                [](VTermProp prop, VTermValue* value, void* user) {
                    if (prop == VTERM_PROP_CURSORVISIBLE) {
                        static_cast<Replay*>(user)->cursor_visible = value->boolean != 0;
                    }
                    return 1;
                },
            .bell = nullptr,
            .resize = nullptr,
            .sb_pushline = nullptr,
            .sb_popline = nullptr};
        vterm_screen_set_callbacks(screen, &callbacks, this);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
        write(history);
    }
    ~Replay() { vterm_free(vt); }
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;
    void write(const std::string& bytes) {
        vterm_input_write(vt, bytes.data(), bytes.size());
        char drain[256];
        while (vterm_output_read(vt, drain, sizeof drain) > 0) {
        }
    }
};

bool same_screen(const Screen& a, const Screen& b) {
    for (size_t i = 0; i < a.cells.size(); ++i) {
        if (!same_look(a.cells[i], b.cells[i])) {
            return false;
        }
    }
    return a.cursor_visible == b.cursor_visible &&
           (!a.cursor_visible || (a.cursor_row == b.cursor_row && a.cursor_col == b.cursor_col));
}

// Blank cells in the pen's background, as an erase or a scroll leaves them.
Cell erased(const Pen& pen) { return {" ", pen.fg, pen.bg, false, false, false, false}; }

// Starts from a clear of the whole screen in each plain pen, where much of it changes.
void add_clears(const Start& plain, const Screen& after, const std::vector<Pen>& pens,
                std::vector<Start>& all) {
    int changed = 0;
    for (size_t i = 0; i < after.cells.size(); ++i) {
        changed += same_look(plain.cells[i], after.cells[i]) ? 0 : 1;
    }
    if (changed <= term_cols * 4) {
        return;
    }
    for (const Pen& pen : pens) {
        if (pen.bold || pen.underline || pen.blink || pen.reverse) {
            continue;
        }
        Start s = plain;
        s.bytes = sgr(plain.pen, pen) + "\x1b[2J";
        s.pen = pen;
        std::fill(s.cells.begin(), s.cells.end(), erased(pen));
        all.push_back(std::move(s));
    }
}

// Whether columns [left, right] of row `after_row` of the next screen are those of `before_row`
// now.
bool row_same(const Start& plain, const Screen& after, int after_row, int before_row, int left,
              int right) {
    for (int x = left; x <= right; ++x) {
        if (!same_look(after.at(after_row, x),
                       plain.cells[static_cast<size_t>(before_row * term_cols + x)])) {
            return false;
        }
    }
    return true;
}

// A block of rows [top, bottom] in columns [left, right] to scroll `lines` up (negative: down),
// of which `kept` rows come back where the next screen has them.
struct ScrollBlock {
    int kept;
    int lines;
    int top;
    int bottom;
    int left;
    int right;
};

// The blocks whose scroll brings back most rows: each run of rows that the next screen has
// `lines` away from where they are, for every shift.
std::vector<ScrollBlock> scroll_blocks(const Start& plain, const Screen& after, int left,
                                       int right) {
    std::vector<ScrollBlock> blocks;
    auto same = [&](int y, int from) { return row_same(plain, after, y, from, left, right); };
    for (int lines = -(term_rows - 1); lines < term_rows; ++lines) {
        for (int y = 0; lines != 0 && y < term_rows;) {
            int from = y + lines;
            if (from < 0 || from >= term_rows || !same(y, from) || same(y, y)) {
                ++y;
                continue;
            }
            int end = y;
            while (end + 1 < term_rows && end + 1 + lines < term_rows && end + 1 + lines >= 0 &&
                   same(end + 1, end + 1 + lines)) {
                ++end;
            }
            blocks.push_back({end - y + 1, lines, lines > 0 ? y : y + lines,
                              lines > 0 ? end + lines : end, left, right});
            y = end + 1;
        }
    }
    std::sort(blocks.begin(), blocks.end(),
              [](const ScrollBlock& a, const ScrollBlock& b) { return a.kept > b.kept; });
    blocks.resize(std::min<size_t>(blocks.size(), 6));
    return blocks;
}

// The pens a scroll may be made in: the lines scrolled in take the pen's background, the one
// the pen has or another set first.
std::vector<Pen> scroll_pens(const Start& plain, const Screen& after) {
    std::vector<Pen> pens = {plain.pen};
    for (const Cell& cell : after.cells) {
        Pen p = plain.pen;
        p.bg = cell.bg;
        if (std::none_of(pens.begin(), pens.end(), [&](const Pen& q) { return same_pen(q, p); })) {
            pens.push_back(p);
        }
    }
    return pens;
}

// The start after scrolling block `c` in `pen`: the region set where the terminal has another
// (which homes the cursor), SU or SD. A block narrower than the screen has its margins set in
// the mode that allows them and both put back after the scroll, as the cursor goes home.
Start scrolled(const Start& plain, const ScrollBlock& c, const Pen& pen) {
    Region region{c.top != 0 || c.bottom != term_rows - 1, c.top, c.bottom};
    bool same_region =
        plain.region.set == region.set &&
        (!region.set || (plain.region.top == c.top && plain.region.bottom == c.bottom));
    bool rectangle = c.left > 0 || c.right < term_cols - 1;
    Start s = plain;
    s.pen = pen;
    s.bytes = sgr(plain.pen, pen);
    if (rectangle) {
        s.bytes +=
            "\x1b[?69h\x1b[" + std::to_string(c.left + 1) + ";" + std::to_string(c.right + 1) + "s";
        s.col = 0;
        s.row = 0;
    }
    if (!same_region) {
        s.bytes += "\x1b[" +
                   (region.set ? std::to_string(c.top + 1) + ";" + std::to_string(c.bottom + 1)
                               : std::string()) +
                   "r";
        s.col = 0;
        s.row = 0;
    }
    s.region = region;
    s.bytes += csi(std::abs(c.lines), c.lines > 0 ? 'S' : 'T');
    s.bytes += rectangle ? "\x1b[s\x1b[?69l" : "";
    for (int y = c.top; y <= c.bottom; ++y) {
        int from = y + c.lines;
        for (int x = c.left; x <= c.right; ++x) {
            s.cells[static_cast<size_t>(y * term_cols + x)] =
                from >= c.top && from <= c.bottom
                    ? plain.cells[static_cast<size_t>(from * term_cols + x)]
                    : erased(pen);
        }
    }
    return s;
}

// The first and last column in which the next screen differs from the one shown.
std::pair<int, int> changed_columns(const Start& plain, const Screen& after) {
    int left = term_cols;
    int right = -1;
    for (int y = 0; y < term_rows; ++y) {
        for (int x = 0; x < term_cols; ++x) {
            if (!same_look(plain.cells[static_cast<size_t>(y * term_cols + x)], after.at(y, x))) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

// The starts to search from: the screen as it is, cleared in one of the backgrounds, or with a
// block of rows scrolled where rows come back shifted.
std::vector<Start> starts(const Start& plain, const Screen& after, const std::vector<Pen>& pens) {
    std::vector<Start> all = {plain};
    add_clears(plain, after, pens, all);
    std::vector<Pen> pens_to_scroll_in = scroll_pens(plain, after);
    std::vector<ScrollBlock> blocks = scroll_blocks(plain, after, 0, term_cols - 1);
    auto [left, right] = changed_columns(plain, after);
    if (left > 0 || right < term_cols - 1) {
        std::vector<ScrollBlock> inside = scroll_blocks(plain, after, left, right);
        blocks.insert(blocks.end(), inside.begin(), inside.end());
    }
    for (const ScrollBlock& c : blocks) {
        for (const Pen& pen : pens_to_scroll_in) {
            all.push_back(scrolled(plain, c, pen));
        }
    }
    return all;
}

} // namespace

Floor floor_of(const std::string& history, const Screen& before, const Screen& after,
               Family family) {
    Floor floor;
    Replay probe(history);
    Modes modes = modes_after(probe.vt, history);
    Start plain{.cells = before.cells,
                .col = before.cursor_col >= term_cols - 1 ? -1 : before.cursor_col,
                .row = before.cursor_row,
                .pen = modes.pen,
                .dec = modes.dec,
                .region = modes.region,
                .bytes = ""};
    std::vector<Pen> pens = pens_for(plain, after);
    std::optional<std::string> best;
    for (const Start& start : starts(plain, after, pens)) {
        Search search(start, after, pens_for(start, after), family);
        search.start_visible(before.cursor_visible);
        std::optional<std::string> found = search.run();
        if (found && (!best || found->size() < best->size())) {
            best = found;
        }
    }
    if (!best) {
        if (std::getenv("PTY_BENCH_DEBUG") != nullptr) {
            std::fprintf(stderr, "floor: no encoding found\n");
        }
        return floor;
    }
    Replay replay(history);
    replay.write(*best);
    floor.bytes = static_cast<long>(best->size());
    floor.encoding = *best;
    Screen played = snapshot_of(replay.vt, replay.cursor_visible);
    floor.exact = same_screen(played, after);
    if (!floor.exact && std::getenv("PTY_BENCH_DEBUG") != nullptr) {
        for (size_t i = 0; i < after.cells.size(); ++i) {
            if (!same_look(played.cells[i], after.cells[i])) {
                std::fprintf(stderr, "floor: cell %zu differs: '%s' for '%s'\n", i,
                             played.cells[i].text.c_str(), after.cells[i].text.c_str());
                break;
            }
        }
        std::fprintf(stderr, "floor: cursor %d,%d %d for %d,%d %d\n", played.cursor_row,
                     played.cursor_col, played.cursor_visible, after.cursor_row, after.cursor_col,
                     after.cursor_visible);
    }
    return floor;
}

} // namespace pty_bench
