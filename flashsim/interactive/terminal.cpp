// SPDX-License-Identifier: GPL-2.0-or-later
#include "flashsim/interactive/terminal.h"

// Shows the simulated PC's text screen in a curses terminal and turns the host's keys into PC key
// codes. runInteractive passes a Terminal to the simulator as options.live; waitKey blocks for one
// key, while refresh takes what has been typed without waiting. Both draw through show and read
// through takeInput, which sends input on to keyCodeFor. The constructor must run first, since it
// starts curses and sets the shared Ctrl-Home and Ctrl-End codes. Leaving by F12 or losing the
// terminal is recorded in leaving_, which is read once the program has ended.
#define NCURSES_WIDECHAR 1
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <string>

#include "sim/services/bios.h"
#include "sim/board/board.h"
#include "sim/run/cp437.h"
#include "sim/board/flash_part.h"
#include "sim/services/keyscript.h"
#include "sim/board/text_screen.h"
#include "flashsim/files/tool_files.h"
#include "flashsim/report/status_line.h"

namespace flashsim {

namespace {

// The host's keys that the PC has too; F12 is kept for leaving.
enum : int { hostFunctionKeys = 11 };

// CGA colour numbers to curses colours.
const short cursesColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                               COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// These two have no fixed KEY_ constant, so the Terminal constructor asks for their codes at run
// time. A value of -1 means the terminal does not describe the key, and matches no curses key
// code.
int ctrlHomeKey = -1;
int ctrlEndKey = -1;

enum : int { screenRows = 25, statusRow = 25 };
// Errors in a row from a blocking read that mean the terminal is gone even
// when poll() cannot tell.
enum : int { blockingErrorLimit = 100 };

// A hang-up (the terminal window closed) ends the run like F12, so that the
// board is still saved.
volatile std::sig_atomic_t hungUp = 0;

// Setting a sig_atomic_t flag is about all a signal handler may safely do; terminalGone reads it
// later in ordinary code.
void onHangUp(int) { hungUp = 1; }

// Any disposition other than the default is left alone, including a handler set earlier. The new
// action leaves sa_flags at zero, without SA_RESTART, so a blocking read is interrupted by the
// hang-up instead of being resumed.
void watchHangUp() {
    struct sigaction current {};
    sigaction(SIGHUP, nullptr, &current);
    if (current.sa_handler != SIG_DFL) return;  // ignored on purpose (nohup)
    struct sigaction action {};
    action.sa_handler = onHangUp;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
}

// The poll has a zero timeout and so does not wait. POLLHUP, POLLERR and POLLNVAL are reported
// even though only POLLIN is asked for. A failing poll proves nothing about the terminal and
// counts as still there.
bool terminalGone() {
    if (hungUp) return true;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 0) < 0) return false;
    return (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// tigetstr answers null for an absent capability and (char*)-1 for a name that is not a string
// capability; both must be caught before key_defined reads the sequence. The terminal description
// has to be loaded, so this comes after initscr.
int extendedKey(const char* capability) {
    char* sequence = tigetstr(const_cast<char*>(capability));
    if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) return -1;
    int code = key_defined(sequence);
    return code > 0 ? code : -1;
}

// Control characters 1 to 26 are Ctrl with a letter.
std::optional<uint16_t> characterKey(int character) {
    // These cases go before the Ctrl range below, which they overlap: Tab is 9, Enter 10 or 13 and
    // Backspace 8, so Ctrl-I, Ctrl-J, Ctrl-M and Ctrl-H arrive as those keys.
    switch (character) {
    case '\x1B': return sim::keyEsc;
    case '\n': case '\r': return sim::keyEnter;
    case '\t': return sim::keyTab;
    case '\b': case '\x7F': return sim::keyBackspace;
    default: break;
    }
    // Character 3 becomes 'A' + 2, which is Ctrl-C.
    if (character >= 1 && character <= 26)
        return sim::ctrlLetterCode(static_cast<char>('A' + character - 1));
    if (character >= ' ' && character <= '~') return sim::keyCodeOfChar(static_cast<char>(character));
    return std::nullopt;
}

// The cursor keys the terminal knows are the PC's grey ones.
std::optional<uint8_t> greyKeyScanCode(int key) {
    switch (key) {
    case KEY_UP: return sim::scanUp;
    case KEY_DOWN: return sim::scanDown;
    case KEY_LEFT: return sim::scanLeft;
    case KEY_RIGHT: return sim::scanRight;
    case KEY_HOME: return sim::scanHome;
    case KEY_END: return sim::scanEnd;
    case KEY_IC: return sim::scanInsert;
    case KEY_DC: return sim::scanDelete;
    case KEY_PPAGE: return sim::scanPageUp;
    case KEY_NPAGE: return sim::scanPageDown;
    default: return std::nullopt;
    }
}

std::optional<uint16_t> functionKey(int key) {
    if (key == ctrlHomeKey) return sim::keyCtrlHome;
    if (key == ctrlEndKey) return sim::keyCtrlEnd;
    for (int n = 1; n <= hostFunctionKeys; ++n)
        if (key == KEY_F(n)) return sim::functionKeyCode(n);
    if (auto scan = greyKeyScanCode(key)) return sim::cursorKeyCode(*scan, true);
    if (key == KEY_ENTER) return sim::keyKeypadEnter;
    if (key == KEY_BACKSPACE) return sim::keyBackspace;
    return std::nullopt;
}

// Pair 0 is curses' fixed default, so numbering starts at 1. White on blue (7, 1) is 1 + 7 + 16 =
// 24; the highest, (15, 7), is 128. initColours and cellLook must both number pairs through here.
short pairFor(int foreground, int background) {
    return static_cast<short>(1 + foreground + background * 16);
}

// With 16 colours or more, foregrounds 8 to 15 take the terminal's bright colours. With fewer they
// share the colour of 0 to 7, and cellLook adds bold to tell them apart.
void initColours() {
    if (!has_colors()) return;
    start_color();
    bool bright = COLORS >= 16;
    for (int background = 0; background < 8; ++background)
        for (int foreground = 0; foreground < 16; ++foreground) {
            short fg = cursesColour[foreground & 7];
            if (bright && (foreground & 8)) fg = static_cast<short>(fg + 8);
            init_pair(pairFor(foreground, background), fg, cursesColour[background]);
        }
}

// An attribute byte as the adapter shows it: colour, intensity, blink.
void cellLook(uint8_t attribute, bool mono, attr_t& look, short& pair) {
    // Bit 7 is blink, which leaves three bits for the background. 0x1F is foreground 15 on
    // background 1, pair 32. In mono modes the bits choose a style instead: 0x70 is reverse, 0x09
    // bold and underlined.
    look = A_NORMAL;
    if (attribute & 0x80) look |= A_BLINK;
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    if (mono) {
        pair = 0;
        if (background == 7 && (foreground & 7) == 0) look |= A_REVERSE;
        if (foreground & 8) look |= A_BOLD;
        if ((foreground & 7) == 1) look |= A_UNDERLINE;
        return;
    }
    pair = has_colors() ? pairFor(foreground, background) : 0;
    if ((foreground & 8) && COLORS < 16) look |= A_BOLD;
}

// Where the terminal can set its cursor's style: a block for overtype, an
// underline (the PC's own insert cursor) otherwise.
void cursorStyle(bool block) {
    // Being static, the lookup is made once, at the first call, so that call must come after
    // initscr has loaded the terminal description.
    static char* setStyle = tigetstr(const_cast<char*>("Ss"));
    if (setStyle == nullptr || setStyle == reinterpret_cast<char*>(-1)) return;
    constexpr int steadyBlock = 2, steadyUnderline = 4;
    putp(tiparm(setStyle, block ? steadyBlock : steadyUnderline));
    // putp writes through stdout, whose buffer could otherwise hold the sequence back.
    std::fflush(stdout);
}

}  // namespace

// The flag is needed because the two number ranges overlap: 258 is KEY_DOWN as a function key, but
// the letter U+0102 as a character.
std::optional<uint16_t> keyCodeFor(int cursesKey, bool isFunctionKey) {
    return isFunctionKey ? functionKey(cursesKey) : characterKey(cursesKey);
}

Terminal::Terminal() {
    // Curses and the hang-up watch take only signals left at their defaults;
    // the temporaries' handlers then go in front of curses' own.
    releaseSignals();
    watchHangUp();
    // The locale has to be set before initscr, as curses takes the terminal's character encoding
    // from it.
    std::setlocale(LC_ALL, "");
    // An Esc byte may be the key itself or the start of a longer sequence; curses waits 25 ms for
    // the rest, so that Esc alone answers quickly.
    set_escdelay(25);
    initscr();
    catchSignals({SIGINT, SIGTERM});
    // In raw mode Ctrl-C and Ctrl-Z arrive as characters and reach the program as keys, instead of
    // raising signals here.
    raw();
    noecho();
    keypad(stdscr, TRUE);
    initColours();
    ctrlHomeKey = extendedKey("kHOM5");
    ctrlEndKey = extendedKey("kEND5");
}

// The cursor's visibility and style are put back before endwin hands the terminal back to the
// shell.
Terminal::~Terminal() {
    curs_set(1);
    char* resetStyle = tigetstr(const_cast<char*>("Se"));
    if (resetStyle != nullptr && resetStyle != reinterpret_cast<char*>(-1)) putp(resetStyle);
    endwin();
}

// When the window is too small this draws the notice itself, so callers just return. It is asked
// again on each use, and enlarging the window is enough to carry on.
bool Terminal::bigEnough() {
    if (LINES >= screenRows && COLS >= 80) return true;
    erase();
    curs_set(0);
    mvaddstr(0, 0, "flashsim needs a terminal of at least 80x25.");
    mvaddstr(1, 0, ("This one is " + std::to_string(COLS) + "x" + std::to_string(LINES) +
                    ": enlarge it, or press F12 to leave.").c_str());
    ::refresh();
    return false;
}

void Terminal::show(sim::Board& board) {
    if (!bigEnough()) return;
    const uint8_t* ram = board.ram();
    bool mono = sim::isMonoMode(ram[sim::bdaVideoMode]);
    const uint8_t* text = ram + sim::textMemoryOf(ram[sim::bdaVideoMode]);
    for (uint32_t cell = 0; cell < sim::textCells; ++cell) {
        wchar_t glyph[2] = {static_cast<wchar_t>(sim::cp437ToUnicode(text[cell * 2])), 0};
        attr_t look;
        short pair;
        cellLook(text[cell * 2 + 1], mono, look, pair);
        cchar_t shown;
        setcchar(&shown, glyph, look, pair, nullptr);
        mvadd_wch(cell / sim::textColumns, cell % sim::textColumns, &shown);
    }
    // The status line takes a 26th row; a terminal of exactly 25 rows shows the PC's screen
    // without it.
    if (LINES > statusRow) {
        // The screen's characters as they are, enough to find a label.
        std::string shown(sim::textCells, ' ');
        for (uint32_t cell = 0; cell < sim::textCells; ++cell)
            shown[cell] = static_cast<char>(text[cell * 2]);
        attrset(A_REVERSE);
        mvaddstr(statusRow, 0,
                 statusLine(board.counts(), board.microseconds(), operationOnScreen(shown)).c_str());
        attrset(A_NORMAL);
    }
    uint16_t cursor = board.cursorCell();
    bool overtype = ram[sim::bdaCursorShape + 1] == 1;  // overtype fills the cell from line 1
    // A cursor cell beyond the text page is shown as no cursor at all.
    if (cursor < sim::textCells) {
        move(cursor / sim::textColumns, cursor % sim::textColumns);
        curs_set(overtype ? 2 : 1);
    } else {
        curs_set(0);
    }
    ::refresh();
    // Sent after the refresh, so that the style follows whatever curses itself wrote for the
    // cursor.
    if (cursor < sim::textCells) cursorStyle(overtype);
}

Terminal::Input Terminal::takeInput(sim::KeyToken& key) {
    wint_t input = 0;
    const int kind = get_wch(&input);
    // ERR covers both a failed read and, with a zero timeout, no input waiting. The caller knows
    // which timeout it set and judges Input::error accordingly.
    if (kind == ERR) return terminalGone() ? Input::gone : Input::error;
    const bool isFunctionKey = kind == KEY_CODE_YES;
    if (isFunctionKey && static_cast<int>(input) == KEY_F(quitKeyName)) return Input::quit;
    if (isFunctionKey && static_cast<int>(input) == KEY_RESIZE) return Input::none;
    // F12 is tested above this, so it still works in a window that is too small, as the notice
    // promises; other keys are dropped there because the user cannot see what they would do.
    if (!bigEnough()) return Input::none;
    std::optional<uint16_t> code = keyCodeFor(static_cast<int>(input), isFunctionKey);
    if (!code) return Input::none;
    key = sim::KeyToken{};
    key.code = *code;
    key.flipsInsert = *code == sim::cursorKeyCode(sim::scanInsert, true);
    return Input::key;
}

// The screen is drawn again on each pass, so a resize, which comes back as Input::none, repaints
// at once. That also resets the error count: only 100 errors with no other input between them end
// the wait.
std::optional<sim::KeyToken> Terminal::waitKey(sim::Board& board) {
    timeout(-1);
    for (int errors = 0; errors < blockingErrorLimit;) {
        show(board);
        sim::KeyToken key;
        switch (takeInput(key)) {
        case Input::key: return key;
        case Input::quit:
        case Input::gone: leaving_ = {true, true}; return std::nullopt;
        case Input::error: ++errors; break;
        case Input::none: errors = 0; break;
        }
    }
    leaving_ = {true, true};  // the terminal is gone
    return std::nullopt;
}

// Takes input until none is left, appending to typed without clearing it. False means the run
// should end; keys read before F12 in the same call are still in typed.
bool Terminal::refresh(sim::Board& board, std::vector<sim::KeyToken>& typed) {
    show(board);
    timeout(0);
    for (;;) {
        sim::KeyToken key;
        switch (takeInput(key)) {
        case Input::key: typed.push_back(key); break;
        case Input::quit:
        case Input::gone: leaving_ = {true, false}; return false;
        case Input::none: break;
        // With a zero timeout this is the normal way out of the loop, unlike in waitKey, where it
        // counts towards giving up.
        case Input::error: return true;  // nothing more typed
        }
    }
}

// Returns 0 when standard output is not a terminal or its size cannot be had, so callers must take
// 0 as width unknown.
size_t terminalColumns() {
    winsize size{};
    if (!isatty(STDOUT_FILENO) || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

InteractiveRun runInteractive(sim::RunOptions options) {
    Terminal terminal;
    options.live = &terminal;
    // Braced initialisers are evaluated left to right, so leaving() is read after the program has
    // ended. The Terminal outlives the run that points to it, and its destructor restores the
    // screen on return.
    InteractiveRun run{sim::runProgram(options), terminal.leaving()};
    return run;
}

}  // namespace flashsim
