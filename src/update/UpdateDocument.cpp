/*
 * Turns the update service's answer into an UpdateDocument. The body is first brought to UTF-8,
 * then read as JSON, and its trimmed version string is compared with the running release's. Only a
 * differing version fills in the other fields, and each step and each refusal is written to the
 * program log.
 */
#include "update/UpdateDocument.h"

#include "base/Log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace {

// The body as UTF-8 for the JSON reader: a UTF-16 or UTF-32 byte-order mark
// selects that encoding, a UTF-8 one is dropped.
QByteArray utf8Body(const QByteArray& body) {
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(body);
    // When no other encoding is found, the bytes go to the JSON reader as they are, less a leading
    // three-byte UTF-8 mark.
    if (!encoding || *encoding == QStringConverter::Utf8)
        return body.startsWith("\xEF\xBB\xBF") ? body.mid(3) : body;
    QStringDecoder decoder(*encoding); // drops the byte-order mark
    return QString(decoder.decode(body)).toUtf8();
}

QString member(const QJsonObject& object, const QString& name) {
    // A missing member or one that is not a string gives an empty string, which for the version
    // means nothing new.
    return object.value(name).toString();
}

} // namespace

QString trimControlCharacters(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Compares UTF-16 code units, so only codes up to the space are cut; a no-break space and
    // other Unicode blanks stay.
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

UpdateDocument parseUpdateDocument(const QByteArray& body, const QString& localVersion) {
    logInfo(QStringLiteral("Parsing version json..."));
    UpdateDocument document;
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(utf8Body(body), &error);
    if (error.error != QJsonParseError::NoError) {
        logError(QStringLiteral("The update information is not JSON: %1 at offset %2")
                     .arg(error.errorString())
                     .arg(error.offset));
        return document;
    }
    const QJsonObject object = json.object(); // empty when the document is an array
    const QString version = trimControlCharacters(member(object, QStringLiteral("VersionStr")));
    if (version.isEmpty()) {
        logInfo(QStringLiteral("LVersionStr is too short"));
        return document;
    }
    logInfo(QStringLiteral("Remote version: ") + version + QStringLiteral(" Local version ") + localVersion);
    if (version == localVersion)
        return document;
    document.newVersion = true;
    document.info.version = version;
    document.info.downloadLink = member(object, QStringLiteral("DownloadLink"));
    document.info.changeLog = member(object, QStringLiteral("ChangeLog"));
    document.info.title = member(object, QStringLiteral("Title"));
    document.info.releaseDate = member(object, QStringLiteral("ReleaseDateTime"));
    return document;
}
