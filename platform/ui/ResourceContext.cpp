/*
 * Keeps two process-wide library pointers, the current one and the module's own. A Scope copies
 * the module's into the current slot and puts the saved one back on exit, so scopes can nest.
 */
#include "platform/ui/ResourceContext.h"

#include "platform/ui/ResourceLibrary.h"

namespace platform {

ResourceLibrary*& ResourceContext::CurrentSlot() {
    static ResourceLibrary* current = nullptr;
    return current;
}

ResourceLibrary*& ResourceContext::ModuleSlot() {
    static ResourceLibrary* module = nullptr;
    return module;
}

ResourceLibrary* ResourceContext::Current() {
    return CurrentSlot();
}

ResourceLibrary* ResourceContext::ModuleLibrary() {
    return ModuleSlot();
}

void ResourceContext::SetModuleLibrary(ResourceLibrary* library) {
    // Both slots start null and so match: the first library set becomes current even outside a
    // Scope.
    if (CurrentSlot() == ModuleSlot())
        CurrentSlot() = library;
    ModuleSlot() = library;
}

ResourceContext::Scope::Scope() : m_pPrevious(CurrentSlot()) {
    CurrentSlot() = ModuleSlot();
}

ResourceContext::Scope::~Scope() {
    CurrentSlot() = m_pPrevious;
}

QString LoadResString(int id) {
    const ResourceLibrary* library = ResourceContext::Current();
    return library ? library->String(id) : QString();
}

} // namespace platform
