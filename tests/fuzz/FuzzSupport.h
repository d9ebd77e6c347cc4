#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace FuzzSupport {

// A folder of this fuzzing process for the files the parsers read.
inline QString folder() {
    static QTemporaryDir dir;
    return dir.path();
}

// Writes the bytes to a file of that folder and returns its path.
inline QString writeFile(const QString& name, QByteArrayView data) {
    const QString path = QDir(folder()).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(data.data(), data.size());
    return path;
}

inline QByteArrayView bytes(const uint8_t* data, size_t size) {
    return QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace FuzzSupport
