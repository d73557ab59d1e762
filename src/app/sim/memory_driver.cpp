/*
 * Hands what the in-memory machine has recorded to the scenario language in that language's own
 * types. Apart from Dialog, which queues an answer, the functions read machine_ and copy field by
 * field into a fresh vector or optional, so the caller gets values of its own. The fields are
 * filled by position, so the order inside a braced list has to match the struct it builds.
 */
#include "app/sim/memory_driver.h"

namespace zarnith {

void MemoryDriver::Dialog(const std::optional<std::string>& path) {
    if (path)
        machine_.QueueDialogChoice(*path);
    else
        machine_.QueueDialogCancel();
}

std::vector<scenario::StoredValue> MemoryDriver::Registry() {
    std::vector<scenario::StoredValue> values;
    for (const auto& v : machine_.RegistryValues())
        values.push_back({v.key, v.name, v.type, v.data});
    return values;
}

std::optional<scenario::StoredValue> MemoryDriver::RegValue(const std::string& key,
                                                            const std::string& name) {
    const std::optional<MemoryMachine::StoredValue> v = machine_.FindValue(key, name);
    if (!v) return std::nullopt;
    return scenario::StoredValue{v->key, v->name, v->type, v->data};
}

std::optional<std::string> MemoryDriver::FileBytes(const std::string& path) {
    // Null becomes an empty optional, while a pointer to an empty string still comes back as a
    // value, so the two stay distinct.
    const std::string* bytes = machine_.FileBytes(path);
    if (!bytes) return std::nullopt;
    return *bytes;
}

std::vector<scenario::Started> MemoryDriver::StartedPrograms() {
    using Via = scenario::Started::Via;
    std::vector<scenario::Started> started;
    for (const auto& s : machine_.Started()) {
        // Unset is tested first because *s.shell may only be read when it holds a value. With a
        // shell set, any window style but NormalFocus counts as ShellMinimized.
        Via via = !s.shell                               ? Via::Process
                  : *s.shell == ShellWindow::NormalFocus ? Via::ShellNormal
                                                         : Via::ShellMinimized;
        started.push_back({via, s.showWindow, s.folder, s.commandLine});
    }
    return started;
}

std::vector<scenario::MessageBoxShown> MemoryDriver::MessageBoxes() {
    std::vector<scenario::MessageBoxShown> boxes;
    // The button kind is reduced to two flags: OK gives false and false, YesNoDefaultNo gives true
    // and true, and another kind gives true and false.
    for (const auto& box : machine_.MessageBoxes())
        boxes.push_back({box.title, box.buttons != MsgBoxButtons::OK, box.text,
                         box.buttons == MsgBoxButtons::YesNoDefaultNo});
    return boxes;
}

std::vector<scenario::DialogShown> MemoryDriver::Dialogs() {
    std::vector<scenario::DialogShown> dialogs;
    for (const auto& d : machine_.Dialogs())
        dialogs.push_back({d.dialogTitle, d.fileName, d.filter, d.flags, d.initDir});
    return dialogs;
}

std::vector<std::pair<std::string, std::string>> MemoryDriver::DialogsSeen() {
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& d : machine_.Dialogs()) seen.emplace_back(d.dialogTitle, d.fileName);
    return seen;
}

}  // namespace zarnith
