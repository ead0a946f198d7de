// Per-user data protection on this system: a private key file, authenticated encryption, clear refusals.
#include "plataforma/proteccion_datos.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

namespace pp = plataforma::pruebas;

// Gives only the permission bits, or 0 when stat fails, so a missing path can't match the 0700 or
// 0600 the tests expect.
mode_t modo(const QString& ruta) {
    struct stat st {};
    if (::stat(QFile::encodeName(ruta).constData(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

// Points the key folder at a fresh temporary directory for each test, so no test touches the real
// user's key or sees one made by another test.
class ProteccionDatos : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the assertion because TearDown runs even when SetUp fails, and it would
        // otherwise restore an empty folder.
        antes = pp::carpeta_de_clave_de_pruebas();
        ASSERT_TRUE(tmp.isValid());
        // Neither of these two levels exists yet, so the first call to protect has to create the
        // whole path.
        carpeta = tmp.filePath(QStringLiteral("datos/veterinaria"));
        pp::usar_carpeta_de_clave(carpeta.toStdString());
    }
    void TearDown() override {
        // Cleared here as well, so a test that stops halfway can't leave the simulated failure on
        // for the next one.
        pp::simular_fallo(false);
        pp::usar_carpeta_de_clave(antes);
    }
    QString clave() const { return carpeta + QStringLiteral("/clave_proteccion"); }

    std::string antes;
    QTemporaryDir tmp;
    QString carpeta;
};

TEST_F(ProteccionDatos, IdaYVueltaDeBytesCualesquiera) {
    // The explicit length 3 keeps the bytes after the leading NUL; without it the string would be
    // empty.
    for (const std::string& datos : {std::string(), std::string("contraseña"), std::string("\0\x01\xff", 3),
                                     std::string(5000, 'x')}) {
        const std::string protegido = plataforma::proteger_para_usuario(datos);
        EXPECT_EQ(protegido.find("contraseña"), std::string::npos);
        const auto vuelta = plataforma::desproteger_para_usuario(protegido);
        ASSERT_TRUE(vuelta.has_value());
        EXPECT_EQ(*vuelta, datos);
    }
}

TEST_F(ProteccionDatos, LaClaveSeCreaPrivadaEnSuCarpeta) {
    ASSERT_FALSE(QFileInfo::exists(carpeta));
    plataforma::proteger_para_usuario("secreto");
    ASSERT_TRUE(QFileInfo(clave()).isFile());
    EXPECT_EQ(QFileInfo(clave()).size(), 32);
    EXPECT_EQ(modo(carpeta), 0700u);
    EXPECT_EQ(modo(clave()), 0600u);
    // A key made on first use stays: later calls reuse it.
    QFile f(clave());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // This local hides the fixture's antes, which TearDown still uses to restore the folder.
    const QByteArray antes = f.readAll();
    f.close();
    plataforma::proteger_para_usuario("otro");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), antes);
}

TEST_F(ProteccionDatos, PermisosAbiertosSeCierran) {
    plataforma::proteger_para_usuario("x");
    ::chmod(QFile::encodeName(carpeta).constData(), 0755);
    ::chmod(QFile::encodeName(clave()).constData(), 0644);
    // The key already exists with loosened modes, so this call must tighten both the folder and
    // the file rather than rely on the modes given at creation.
    const std::string protegido = plataforma::proteger_para_usuario("x");
    EXPECT_EQ(modo(carpeta), 0700u);
    EXPECT_EQ(modo(clave()), 0600u);
    EXPECT_EQ(plataforma::desproteger_para_usuario(protegido), std::optional<std::string>("x"));
}

TEST_F(ProteccionDatos, DosProteccionesDelMismoDatoDifieren) {
    const std::string a = plataforma::proteger_para_usuario("mismo");
    const std::string b = plataforma::proteger_para_usuario("mismo");
    // Equal output would reveal that two stored secrets are the same, so each call has to vary its
    // result while both still open.
    EXPECT_NE(a, b);
    EXPECT_EQ(plataforma::desproteger_para_usuario(a), std::optional<std::string>("mismo"));
    EXPECT_EQ(plataforma::desproteger_para_usuario(b), std::optional<std::string>("mismo"));
}

TEST_F(ProteccionDatos, LoAlteradoOAjenoSeRechaza) {
    const std::string bueno = plataforma::proteger_para_usuario("token-123");
    struct Caso {
        const char* nombre;
        std::string valor;
    };
    // The offsets follow the layout of a protected value: version in byte 0, nonce in bytes 1 to
    // 12, ciphertext from byte 13 and the tag at the end. Each copy changes one part only, so a
    // change of layout means moving these indexes.
    std::string version = bueno;
    version[0] = 2;
    std::string nonce = bueno;
    nonce[3] ^= 1;
    std::string cifrado = bueno;
    cifrado[1 + 12] ^= 0x40;
    std::string etiqueta = bueno;
    etiqueta.back() ^= 1;
    const Caso casos[] = {
        {"vacío", ""},
        {"corto", bueno.substr(0, 20)},
        {"sin etiqueta completa", bueno.substr(0, bueno.size() - 1)},
        {"otra versión", version},
        {"nonce alterado", nonce},
        {"cifrado alterado", cifrado},
        {"etiqueta alterada", etiqueta},
        {"texto en claro", "contraseña en claro con suficiente largo"},
    };
    // Refusal on the way back is an empty optional, whereas protecting reports failure with an
    // exception.
    for (const Caso& c : casos) EXPECT_FALSE(plataforma::desproteger_para_usuario(c.valor).has_value()) << c.nombre;
}

TEST_F(ProteccionDatos, OtroUsuarioNoPuedeDesproteger) {
    const std::string protegido = plataforma::proteger_para_usuario("secreto");
    // Another user's key folder stands for another account.
    pp::usar_carpeta_de_clave(tmp.filePath(QStringLiteral("otro_usuario")).toStdString());
    // Here the refusal comes from having no key at all; after the next protect call the folder has
    // its own key, and the refusal must then come from the mismatch.
    EXPECT_FALSE(plataforma::desproteger_para_usuario(protegido).has_value());
    // Unprotecting never creates a key.
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("otro_usuario/clave_proteccion"))));
    plataforma::proteger_para_usuario("propio");
    EXPECT_FALSE(plataforma::desproteger_para_usuario(protegido).has_value());
}

TEST_F(ProteccionDatos, SinClaveUtilizableProtegerFalla) {
    QFile archivo(tmp.filePath(QStringLiteral("soy_un_archivo")));
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.close();
    struct Caso {
        const char* nombre;
        QString carpeta;
        QByteArray clave_existente;  // written before the call when not empty
    };
    // A folder can't be made under a regular file even by root, so the first case fails whatever
    // account runs the tests. In the second the key has 5 bytes instead of 32.
    const Caso casos[] = {
        {"carpeta bajo un archivo", tmp.filePath(QStringLiteral("soy_un_archivo/veterinaria")), {}},
        {"clave dañada", tmp.filePath(QStringLiteral("danada")), QByteArray("corta")},
    };
    for (const Caso& c : casos) {
        pp::usar_carpeta_de_clave(c.carpeta.toStdString());
        if (!c.clave_existente.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(c.carpeta));
            QFile f(c.carpeta + QStringLiteral("/clave_proteccion"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The file is closed at the end of this block, so the bytes are written out before the
            // call reads them.
            f.write(c.clave_existente);
        }
        try {
            plataforma::proteger_para_usuario("secreto");
            ADD_FAILURE() << c.nombre << ": no falló";
        } catch (const plataforma::ErrorProteccion& e) {
            const std::string m = e.what();
            EXPECT_EQ(m.rfind("No se pudo proteger el dato secreto", 0), 0u) << m;
            // The fixed prefix already contains the word secreto, so only the form followed by a
            // quote is looked for.
            EXPECT_EQ(m.find("secreto\""), std::string::npos);
        }
    }
    // A damaged key is left for the user to see, not silently replaced.
    QFile f(tmp.filePath(QStringLiteral("danada/clave_proteccion")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("corta"));
}

TEST_F(ProteccionDatos, FalloSimuladoRechazaAmbosSentidos) {
    const std::string protegido = plataforma::proteger_para_usuario("secreto");
    pp::simular_fallo(true);
    EXPECT_THROW(plataforma::proteger_para_usuario("secreto"), plataforma::ErrorProteccion);
    EXPECT_FALSE(plataforma::desproteger_para_usuario(protegido).has_value());
    pp::simular_fallo(false);
    // The value protected before the failure opens again, so the simulated failure must not touch
    // the stored key.
    EXPECT_EQ(plataforma::desproteger_para_usuario(protegido), std::optional<std::string>("secreto"));
}

// The default place: $XDG_DATA_HOME when absolute, else ~/.local/share, in the program's folder.
TEST(ProteccionDatosCarpeta, CarpetaDeDatosDelUsuario) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray xdg_antes = qgetenv("XDG_DATA_HOME");
    // qgetenv returns an empty array both for an unset variable and for an empty one, so this flag
    // decides between restoring and unsetting.
    const bool habia_xdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const QByteArray home_antes = qgetenv("HOME");
    const std::string carpeta_antes = pp::carpeta_de_clave_de_pruebas();
    // An empty folder lifts the override, so the default location is worked out from the
    // environment.
    pp::usar_carpeta_de_clave({});
    struct Caso {
        const char* nombre;
        std::optional<QByteArray> xdg;
        QString esperada;
    };
    const Caso casos[] = {
        {"XDG absoluto", QFile::encodeName(tmp.filePath(QStringLiteral("xdg"))),
         tmp.filePath(QStringLiteral("xdg/veterinaria/clave_proteccion"))},
        {"XDG relativo se ignora", QByteArray("relativo/datos"),
         tmp.filePath(QStringLiteral("casa/.local/share/veterinaria/clave_proteccion"))},
        {"sin XDG", std::nullopt, tmp.filePath(QStringLiteral("casa/.local/share/veterinaria/clave_proteccion"))},
    };
    qputenv("HOME", QFile::encodeName(tmp.filePath(QStringLiteral("casa"))));
    for (const Caso& c : casos) {
        // The last two cases expect the same path. Without this removal the key left by the second
        // would satisfy the third.
        QDir(tmp.filePath(QStringLiteral("casa"))).removeRecursively();
        if (c.xdg) qputenv("XDG_DATA_HOME", *c.xdg);
        else qunsetenv("XDG_DATA_HOME");
        // From the first change of the environment on, the checks are EXPECT, since an ASSERT
        // would return before the variables and the folder are restored.
        const std::string protegido = plataforma::proteger_para_usuario("dato");
        EXPECT_TRUE(QFileInfo(c.esperada).isFile()) << c.nombre;
        EXPECT_EQ(plataforma::desproteger_para_usuario(protegido), std::optional<std::string>("dato")) << c.nombre;
    }
    if (habia_xdg) qputenv("XDG_DATA_HOME", xdg_antes);
    else qunsetenv("XDG_DATA_HOME");
    qputenv("HOME", home_antes);
    pp::usar_carpeta_de_clave(carpeta_antes);
}

}  // namespace
