// The one crossing between the engine's UTF-8 byte strings and Qt's strings.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace quelvano {

inline QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string U(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace quelvano
