#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <tuple>
#include <type_traits>

namespace platform {

class ResourceLibrary;

// The resource library that string and template loads use: the module's own during each of its
// calls, whatever the host uses otherwise.
class ResourceContext {
public:
    static ResourceLibrary* Current();
    static void SetModuleLibrary(ResourceLibrary* library);
    static ResourceLibrary* ModuleLibrary();

    // Makes the module's library current for a scope and restores the previous one after it.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ResourceLibrary* m_pPrevious;
    };

private:
    friend class Scope;
    static ResourceLibrary*& CurrentSlot();
    static ResourceLibrary*& ModuleSlot();
};

// String-table entry id of the current resource library; empty when there is none.
QString LoadResString(int id);

namespace detail {
template <typename T> auto HoldFormatArg(const T& value) {
    if constexpr (std::is_convertible_v<T, QString>)
        return QString(value).toUtf8();
    else
        return value;
}
template <typename T> auto PassFormatArg(const T& value) {
    if constexpr (std::is_same_v<T, QByteArray>)
        return value.constData();
    else
        return value;
}
} // namespace detail

// printf-style formatting of a text (a loaded string or a fixed format); QString arguments go in
// for %s. The C library does the formatting: Qt's own printf rounds exact halves away from zero
// ("%.3g" of 1.125 gives 1.13 there, 1.12 here).
template <typename... Args> QString FormatText(const QString& format, const Args&... args) {
    const QByteArray fmt = format.toUtf8();
    return std::apply(
        [&fmt](const auto&... held) {
            const int length =
                std::snprintf(nullptr, 0, fmt.constData(), detail::PassFormatArg(held)...);
            if (length <= 0)
                return QString();
            QByteArray text(length, Qt::Uninitialized);
            std::snprintf(text.data(), std::size_t(length) + 1, fmt.constData(),
                          detail::PassFormatArg(held)...);
            return QString::fromUtf8(text);
        },
        std::make_tuple(detail::HoldFormatArg(args)...));
}

// String-table entry id formatted with the arguments.
template <typename... Args> QString FormatResString(int id, const Args&... args) {
    return FormatText(LoadResString(id), args...);
}

// A text about a count (its first conversion): entry oneId when the count is one, entry manyId
// otherwise, the two forms English and German have.
template <typename... Args>
QString FormatResCount(int oneId, int manyId, int count, const Args&... args) {
    return FormatResString(count == 1 ? oneId : manyId, count, args...);
}

} // namespace platform
