#include <deque>

#include "platform/headless/headless.h"
#include "platform/pc/adapter.h"
#include "platform/pc/console.h"

namespace platform {
namespace {

std::deque<uint8_t> script;
std::vector<headless::Frame> waits;
std::vector<headless::Frame> presents;
bool after_prefix = false;
int end_calls = 0;

headless::Frame snapshot() {
    return {.cells = visible_buffer(), .cursor = hardware_cursor, .mode = adapter_mode()};
}

} // namespace

uint8_t console_read() {
    if (!after_prefix) {
        waits.push_back(snapshot());
    }
    if (script.empty()) {
        throw headless::ScriptExhausted();
    }
    uint8_t code = script.front();
    script.pop_front();
    after_prefix = !after_prefix && (code == 0 || code == 224);
    return code;
}

void console_present() { presents.push_back(snapshot()); }

void console_end() { ++end_calls; }

namespace headless {

void reset() {
    script.clear();
    waits.clear();
    presents.clear();
    after_prefix = false;
    end_calls = 0;
}

void push_code(uint8_t code) { script.push_back(code); }

void push_key(uint16_t key) {
    if (key >= 256) {
        script.push_back(0);
        script.push_back(static_cast<uint8_t>(key >> 8));
    } else {
        script.push_back(static_cast<uint8_t>(key));
    }
}

void push_keys(std::initializer_list<uint16_t> keys) {
    for (uint16_t key : keys) {
        push_key(key);
    }
}

void push_text(const char* text) {
    for (; *text != '\0'; ++text) {
        script.push_back(static_cast<uint8_t>(*text));
    }
}

size_t codes_left() { return script.size(); }
const std::vector<Frame>& key_frames() { return waits; }
const std::vector<Frame>& presented_frames() { return presents; }
int console_end_calls() { return end_calls; }

} // namespace headless
} // namespace platform
