// The launcher entry's MimeType list decides which files a file manager offers
// to open with the program. It has to cover what the adder takes, and name
// nothing the adder turns away.

#include "engine/FileAdder.h"

#include <QFile>
#include <QMimeDatabase>
#include <QSet>
#include <QTest>

namespace {

const QString EntryPath = QStringLiteral(VELMO_SOURCE_DIR "/data/desktop/velmo-audio-converter.desktop");

QStringList entryMimeTypes() {
    QFile file(EntryPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1String("MimeType=")))
            return line.mid(9).split(u';', Qt::SkipEmptyParts);
    }
    return {};
}

QStringList acceptedExtensions() {
    const QStringList all = FileAdder::AudioExtensions + FileAdder::VideoExtensions;
    QStringList unique;
    for (const QString& extension : all)
        if (!unique.contains(extension))
            unique.append(extension);
    return unique;
}

} // namespace

class DesktopEntryTest : public QObject {
    Q_OBJECT

private:
    QMimeDatabase m_mime;
    QStringList m_entryTypes;

    // Named in the entry itself, by one of its other names, or through a type it
    // is a kind of (a file manager offers an entry for audio/ogg for Vorbis files too).
    bool isOffered(const QMimeType& type) const {
        QStringList names = type.aliases() + type.allAncestors();
        names.prepend(type.name());
        for (const QString& name : std::as_const(names))
            if (m_entryTypes.contains(name))
                return true;
        return false;
    }

private slots:
    void initTestCase() {
        m_entryTypes = entryMimeTypes();
        QVERIFY2(!m_entryTypes.isEmpty(), qPrintable(EntryPath + QStringLiteral(" has no MimeType list")));
    }

    void everyAcceptedExtensionIsOffered_data() {
        QTest::addColumn<QString>("extension");
        for (const QString& extension : acceptedExtensions())
            QTest::newRow(qPrintable(extension)) << extension;
    }
    void everyAcceptedExtensionIsOffered() {
        QFETCH(QString, extension);
        const QList<QMimeType> types = m_mime.mimeTypesForFileName(QStringLiteral("song") + extension);
        if (types.isEmpty())
            QSKIP("the system knows no media type for this extension");
        QStringList names;
        for (const QMimeType& type : types) {
            if (isOffered(type))
                return;
            names << type.name();
        }
        QFAIL(qPrintable(QStringLiteral("none of %1 is in the entry").arg(names.join(QStringLiteral(", ")))));
    }

    void everyOfferedTypeIsAccepted() {
        const QStringList accepted = acceptedExtensions();
        for (const QString& name : std::as_const(m_entryTypes)) {
            const QMimeType type = m_mime.mimeTypeForName(name);
            QVERIFY2(type.isValid(),
                     qPrintable(name + QStringLiteral(" is no media type this system knows")));
            bool takesOne = false;
            for (const QString& suffix : type.suffixes())
                takesOne = takesOne || accepted.contains(u'.' + suffix.toLower());
            QVERIFY2(takesOne,
                     qPrintable(name + QStringLiteral(" has none of the extensions the program adds (") +
                                type.suffixes().join(QStringLiteral(", ")) + u')'));
        }
    }
};

QTEST_GUILESS_MAIN(DesktopEntryTest)
#include "tst_desktopentry.moc"
