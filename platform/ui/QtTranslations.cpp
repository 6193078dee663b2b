/*
 * Installs Qt's own qtbase texts for the default locale while the object lives; the member is set
 * only after installation succeeds, so the destructor removes just what was installed.
 */
#include "platform/ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace platform {

ScopedQtTranslations::ScopedQtTranslations() {
    if (!QCoreApplication::instance())
        return;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    if (QCoreApplication::installTranslator(translator.get()))
        m_pTranslator = std::move(translator);
}

ScopedQtTranslations::~ScopedQtTranslations() {
    // The application may already have gone, and its translator list with it.
    if (m_pTranslator && QCoreApplication::instance())
        QCoreApplication::removeTranslator(m_pTranslator.get());
}

} // namespace platform
