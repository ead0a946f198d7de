#pragma once
// A fresh database file in its own temporary folder for each test; the real veterinaria.db is never touched.
#include "store/database.h"
#include "store/reloj.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

class BdTemporal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(carpeta.isValid());
        ruta = carpeta.filePath(QStringLiteral("veterinaria.db"));
        db = std::make_unique<Database>(ruta);
    }
    void TearDown() override {
        db.reset();
        reloj::soltar();
    }
    // A second connection on the same file, as the phone server would have.
    std::unique_ptr<Database> otra_conexion() const { return std::make_unique<Database>(ruta); }

    QTemporaryDir carpeta;
    QString ruta;
    std::unique_ptr<Database> db;
};
