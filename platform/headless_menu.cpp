// The headless backend's menu choices: a path of clicks through the real
// menu loop, one level per turn, and the read-back of an item's state.
#include <memory>

#include "platform/core.h"
#include "platform/headless.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/window.h"

namespace platform::headless {

namespace {

bool PathTo(const std::vector<TMenuItem>& items, UINT id, std::vector<int>* path) {
    for (size_t i = 0; i < items.size(); ++i) {
        const TMenuItem& item = items[i];
        path->push_back(static_cast<int>(i));
        if (item.popup ? PathTo(item.items, id, path) : (!item.separator && item.id == id)) return true;
        path->pop_back();
    }
    return false;
}

}  // namespace

bool ChooseMenu(UINT id, HWND hwnd) {
    Window* w = hwnd ? hwnd : core::FirstTopLevel();
    const std::vector<TMenuItem>* bar = GetMenuItems(GetMenu(w));
    std::vector<int> path;
    if (!bar || !PathTo(*bar, id, &path)) return false;
    core::QueueInputAction([w, path] {
        if (!IsWindow(w)) return;
        // A popup on the bar opens with the click that starts the loop.
        bool popup = path.size() > 1;
        auto step = std::make_shared<size_t>(1);
        core::SetMenuLoopTurnHook([path, step] {
            if (*step < path.size()) {
                MenuLoopClick(static_cast<int>(*step), path[*step]);
                ++*step;
            } else {
                MenuLoopCancel();  // the item was greyed: nothing was chosen
            }
        });
        if (popup) TrackMenuBar(w, path[0], true);
        else ChooseBarItem(w, path[0]);
        core::SetMenuLoopTurnHook(nullptr);
    });
    return true;
}

void SetMenuLoopHook(std::function<void()> hook) { core::SetMenuLoopTurnHook(std::move(hook)); }

MenuItemState MenuState(UINT id, HWND hwnd, uint32_t detached) {
    MenuItemState state;
    state.id = id;
    Window* w = hwnd ? hwnd : core::FirstTopLevel();
    HMENU menu = GetMenu(w);
    if (!menu) menu = detached;
    const TMenuItem* item = FindMenuItem(menu, id);
    if (!item) return state;
    state.present = true;
    state.label = item->text;
    state.greyed = item->greyed;
    state.checked = item->checked;
    return state;
}

}  // namespace platform::headless
