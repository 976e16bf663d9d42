// The dialog templates: text lines compiled in (resources/dialogs.h) or
// added by a caller, parsed once into records.
#include <charconv>
#include <cstdio>
#include <deque>
#include <map>

#include "platform/dialog_internal.h"
#include "platform/sjis.h"
#include "resources/dialogs.h"

namespace platform::dialogs {

namespace {

// Gives the control kind for the first word of a line. The match is exact, so "button" in lower
// case is unknown and its line is refused.
struct KindName {
    std::string_view name;
    DialogControlKind kind;
};
constexpr KindName kKinds[] = {
    {"BUTTON", DialogControlKind::kButton}, {"CHECK", DialogControlKind::kCheck},
    {"RADIO", DialogControlKind::kRadio},   {"TEXT", DialogControlKind::kText},
    {"ICON", DialogControlKind::kIcon},     {"LINK", DialogControlKind::kLink},
    {"GROUP", DialogControlKind::kGroup},   {"EDIT", DialogControlKind::kEdit},
    {"COMBO", DialogControlKind::kCombo},   {"SLIDER", DialogControlKind::kSlider},
    {"TAB", DialogControlKind::kTab},       {"OWNER", DialogControlKind::kOwner},
    {"LIST", DialogControlKind::kList},
};

// Templates live for the run: a dialog keeps a pointer to its own, so
// they sit in a deque that only grows.
struct Store {
    std::deque<DialogTemplate> all;
    std::map<std::string, const DialogTemplate*, std::less<>> byName;
    bool builtinsLoaded = false;
};
Store& S() {
    static Store s;
    return s;
}

// Cuts the next word off the front of *rest and drops just one space after it, so further spaces
// stay in what is left. From "TEXT 5 -  Hi" three calls give "TEXT", "5" and "-" and leave " Hi".
// With no word left, both the result and *rest are empty.
std::string_view NextWord(std::string_view* rest) {
    size_t start = rest->find_first_not_of(' ');
    if (start == std::string_view::npos) {
        *rest = {};
        return {};
    }
    rest->remove_prefix(start);
    size_t end = rest->find(' ');
    std::string_view word = rest->substr(0, end);
    *rest = end == std::string_view::npos ? std::string_view{} : rest->substr(end + 1);
    return word;
}

// The whole of s has to be a decimal int: "12a" stops from_chars early, an overflow sets ec, and
// both give false. A minus sign is accepted, so ranges are left to the caller.
bool ParseNumber(std::string_view s, int* out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    return ec == std::errc() && p == s.data() + s.size();
}

// "\n" in a text is a line break; the rest is UTF-8 here and CP932 in use.
std::string TextOf(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        // Only a backslash directly followed by n is special; one before another character, or at
        // the very end, is copied as it is.
        if (utf8[i] == '\\' && i + 1 < utf8.size() && utf8[i + 1] == 'n') {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(utf8[i]);
        }
    }
    return Utf8ToCp932(out);
}

// Flags: "-" for none, else a comma list of words and key=number pairs.
bool ParseFlags(std::string_view flags, ControlTemplate* c, DialogTemplate* d) {
    // The callers pass either c or d and leave the other null, which decides the words allowed:
    // "visible" is for a dialog, "w=" for both, the rest for controls. Fields are set as the words
    // are read, so a false return can leave some of them changed.
    if (flags == "-") return true;
    while (!flags.empty()) {
        size_t comma = flags.find(',');
        std::string_view f = flags.substr(0, comma);
        flags = comma == std::string_view::npos ? std::string_view{} : flags.substr(comma + 1);
        int n = 0;
        if (f.starts_with("w=") && ParseNumber(f.substr(2), &n) && n >= 0 && n <= 4000) {
            if (c) c->width = n;
            else d->width = n;
        } else if (c && f.starts_with("h=") && ParseNumber(f.substr(2), &n) && n >= 0 && n <= 4000) {
            c->height = n;
        } else if (c && f.starts_with("x=") && ParseNumber(f.substr(2), &n) && n >= 0 && n <= 4000) {
            c->x = n;
        } else if (c && f.starts_with("y=") && ParseNumber(f.substr(2), &n) && n >= 0 && n <= 4000) {
            c->y = n;
        } else if (c && f.starts_with("max=") && ParseNumber(f.substr(4), &n) && n > 0 && n <= 65536) {
            c->limit = static_cast<size_t>(n);
        } else if (c && f == "hidden") {
            c->hidden = true;
        } else if (c && f == "disabled") {
            c->disabled = true;
        } else if (c && f == "default") {
            c->isDefault = true;
        } else if (c && f == "group") {
            c->group = true;
        } else if (c && f == "center") {
            c->center = true;
        } else if (c && f == "same") {
            c->sameRow = true;
        } else if (!c && f == "visible") {
            d->visible = true;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

// Appends one record for each DIALOG line and gives it the control lines that follow. "BUTTON 1
// w=80,default OK" becomes a control with id 1, width 80, isDefault set and the text "OK". It
// stops at the first bad line and copies that to *error, if given; records read until then stay in
// *out.
bool ParseTemplates(std::string_view text, std::vector<DialogTemplate>* out, std::string* error) {
    DialogTemplate* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view rest = line;
        std::string_view kind = NextWord(&rest);
        if (kind.empty() || kind.starts_with("#")) continue;
        auto fail = [&] {
            if (error) *error = std::string(line);
            return false;
        };
        if (kind == "DIALOG") {
            std::string_view name = NextWord(&rest);
            std::string_view flags = NextWord(&rest);
            if (name.empty() || flags.empty()) return fail();
            out->emplace_back();
            // emplace_back may move the earlier records, so current is taken anew for each dialog.
            current = &out->back();
            current->name = std::string(name);
            if (!ParseFlags(flags, nullptr, current)) return fail();
            current->caption = TextOf(rest);
            continue;
        }
        if (!current) return fail();
        ControlTemplate c;
        bool known = false;
        for (const auto& k : kKinds)
            if (k.name == kind) c.kind = k.kind, known = true;
        std::string_view id = NextWord(&rest);
        std::string_view flags = NextWord(&rest);
        if (!known || !ParseNumber(id, &c.id) || flags.empty() || !ParseFlags(flags, &c, nullptr)) return fail();
        c.text = TextOf(rest);
        current->controls.push_back(std::move(c));
    }
    return true;
}

// Parses into a local vector first, so a bad line anywhere means nothing of this text reaches the
// store.
bool AddParsed(std::string_view text, std::string* error) {
    std::vector<DialogTemplate> parsed;
    if (!ParseTemplates(text, &parsed, error)) return false;
    Store& s = S();
    for (auto& t : parsed) {
        // A replaced record stays in the deque, so a dialog that already holds a pointer to it can
        // go on using it.
        s.all.push_back(std::move(t));
        // A later template of the same name replaces the earlier one.
        s.byName[s.all.back().name] = &s.all.back();
    }
    return true;
}

// Loads the compiled-in sets at first use. Each set is parsed on its own, so one with a bad line
// is reported and dropped while the others still load.
void EnsureBuiltins() {
    Store& s = S();
    if (s.builtinsLoaded) return;
    s.builtinsLoaded = true;
    for (std::string_view set : resources::kDialogTemplateSets) {
        std::string error;
        if (!AddParsed(set, &error)) std::fprintf(stderr, "dialog template line: %s\n", error.c_str());
    }
}

const DialogTemplate* FindTemplate(std::string_view name) {
    EnsureBuiltins();
    Store& s = S();
    auto it = s.byName.find(name);
    return it == s.byName.end() ? nullptr : it->second;
}

}  // namespace platform::dialogs

namespace platform {

bool AddDialogTemplates(std::string_view text, std::string* error) {
    // The compiled-in sets must go in first: loaded later, they would replace the caller's
    // templates of the same name.
    dialogs::EnsureBuiltins();
    return dialogs::AddParsed(text, error);
}

bool HasDialogTemplate(std::string_view name) { return dialogs::FindTemplate(name) != nullptr; }

}  // namespace platform
