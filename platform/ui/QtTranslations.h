#pragma once

#include <memory>

class QTranslator;

namespace platform {

// Qt's own texts (its standard buttons, "Show Details...") in the language of the default
// locale, the one the resource library's texts follow, for a scope: installed into the
// application when made, taken out again when it ends, so a host's own translators stay as
// they were. Nothing when Qt has no translation for the language.
class ScopedQtTranslations {
public:
    ScopedQtTranslations();
    ~ScopedQtTranslations();
    ScopedQtTranslations(const ScopedQtTranslations&) = delete;
    ScopedQtTranslations& operator=(const ScopedQtTranslations&) = delete;

    bool Loaded() const { return m_pTranslator != nullptr; }

private:
    std::unique_ptr<QTranslator> m_pTranslator;
};

} // namespace platform
