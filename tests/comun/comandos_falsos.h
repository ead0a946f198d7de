#pragma once
// Stand-in `lp`/`lpstat` scripts first on PATH, for what a real CUPS cannot produce on demand: a
// missing command, a refusal with a message, a hang. Temporary files go to a private folder too.
#include "comun/texto_legible.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

class ComandosFalsos : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(carpeta.isValid());
        bin = carpeta.filePath(QStringLiteral("bin"));
        tmp = carpeta.filePath(QStringLiteral("tmp"));
        ASSERT_TRUE(QDir().mkpath(bin));
        ASSERT_TRUE(QDir().mkpath(tmp));
        path_original = qgetenv("PATH");
        tmp_original = qgetenv("TMPDIR");
        // Only our folder: a command we did not write is a missing command (scripts call /bin/ tools).
        qputenv("PATH", bin.toLocal8Bit());
        qputenv("TMPDIR", tmp.toLocal8Bit());
    }
    void TearDown() override {
        qputenv("PATH", path_original);
        if (tmp_original.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", tmp_original);
    }

    // Writes an executable /bin/sh script named `nombre` with `cuerpo` after the shebang.
    void script(const QString& nombre, const QString& cuerpo) {
        QFile f(QDir(bin).filePath(nombre));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("#!/bin/sh\n" + cuerpo + "\n").toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString ruta(const QString& nombre) const { return carpeta.filePath(nombre); }
    QStringList temporales_sobrantes() const { return QDir(tmp).entryList(QDir::Files | QDir::NoDotAndDotDot); }

    QTemporaryDir carpeta;
    QString bin;
    QString tmp;
    QByteArray path_original;
    QByteArray tmp_original;
};
