// Templates registered by name (menus, dialogs): names ignore case, a second
// registration of a name replaces the first, and a found template stays valid
// until its name is registered again.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform::detail {

template <typename Template> class NamedTemplates {
  public:
    bool add(const Template& item) {
        if (item.name.empty()) return false;
        std::lock_guard<std::mutex> lock(lock_);
        items_[lower(item.name.c_str())] = std::make_unique<Template>(item);
        return true;
    }

    const Template* find(const char* name) {
        std::lock_guard<std::mutex> lock(lock_);
        auto it = items_.find(lower(name));
        return it == items_.end() ? nullptr : it->second.get();
    }

  private:
    static std::string lower(const char* name) {
        std::string s = name ? name : "";
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    }

    std::mutex lock_;
    std::map<std::string, std::unique_ptr<Template>> items_;
};

// The process's table for one kind of template; it is never destroyed, so
// templates stay usable while static objects of other files shut down.
template <typename Template> NamedTemplates<Template>& TemplatesOf() {
    static auto* table = new NamedTemplates<Template>;
    return *table;
}

} // namespace platform::detail
