#include "Pictures.h"

#include <QString>

// The resources live in this static library; a reference from code keeps the
// linker from dropping them.
static void InitialisePictures() {
    Q_INIT_RESOURCE(quelvano);
}

namespace quelvano {

namespace {

QString Resource(const QString& name) {
    static const bool loaded = (InitialisePictures(), true);
    (void)loaded;
    return QStringLiteral(":/") + name;
}

}  // namespace

QIcon OwnActionIcon(const char* freedesktopName) {
    return QIcon(Resource(QStringLiteral("icons/%1.svg").arg(QLatin1String(freedesktopName))));
}

QIcon ActionIcon(const char* freedesktopName) {
    return QIcon::fromTheme(QLatin1String(freedesktopName), OwnActionIcon(freedesktopName));
}

QIcon ProgramIcon() {
    return QIcon::fromTheme(QStringLiteral("quelvano"),
                            QIcon(Resource(QStringLiteral("quelvano.svg"))));
}

QPixmap LogoPicture() {
    return QPixmap(Resource(QStringLiteral("logo.png")));
}

QPixmap DonationPicture() {
    return QPixmap(Resource(QStringLiteral("donazione.png")));
}

}  // namespace quelvano
