/*
 * Checks how two version texts are compared and how the latest version is read from the site's
 * catalogue. The catalogue tests run a small HTTP server on its own thread: a test sets estado and
 * cuerpo, calls consultar(), and looks at the result or at what the server saw. The last test uses
 * no server, to get a refused connection.
 */
#include "services/version.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

using version::hay_version_nueva;

TEST(Version, Comparacion) {
    const struct { const char* instalada; const char* publicada; bool nueva; } casos[] = {
        {"2.3.1", "2.3.1", false},  {"2.3.1", "2.3.0", false}, {"2.9.9", "2.10.0", true},
        {"2.3.1", "2.3.1.0", true}, {"2.3.1", "", false},       {"2.3.1", "2.3-beta", false},
        {"2.3", "2.3.1-rc1", true}, {"", "0.0.1", true},        {"2.3.1", "3", true},
        {"10.0", "9.99", false},    {"2.3.x", "2.3.0", false},  {"2.3.x", "2.3.0.1", true}};
    for (const auto& c : casos)
        EXPECT_EQ(hay_version_nueva(QString::fromUtf8(c.instalada), QString::fromUtf8(c.publicada)), c.nueva)
            << c.instalada << " vs " << c.publicada;
}

// A catalogue server on 127.0.0.1 answering one fixed document (or status) for the test.
class Catalogo : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler reads estado and cuerpo on each request, so a test can change the answer
        // between calls without restarting the server.
        servidor.Get("/assets/data/sistemas.json", [this](const httplib::Request& req, httplib::Response& res) {
            agente = req.get_header_value("User-Agent");
            res.status = estado;
            res.set_content(cuerpo, "application/json");
        });
        // Binding before the thread starts makes the port known here and avoids a fixed one that
        // might be taken.
        puerto = servidor.bind_to_any_port("127.0.0.1");
        hilo = std::thread([this] { servidor.listen_after_bind(); });
        while (!servidor.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void TearDown() override {
        // Has to come before join(), which would otherwise wait forever for a server that keeps
        // listening.
        servidor.stop();
        hilo.join();
    }
    ResultadoServicio consultar() {
        return version::consultar_ultima_version(
            QStringLiteral("http://127.0.0.1:%1/assets/data/sistemas.json").arg(puerto));
    }

    httplib::Server servidor;
    std::thread hilo;
    int puerto = 0;
    // Shared with the server's thread without a lock: tests write these members only while no
    // request is under way.
    int estado = 200;
    std::string cuerpo;
    std::string agente;
};

TEST_F(Catalogo, EntradaDelSistema) {
    // The entry must be found past an element that is not an object and past another system with a
    // higher version, and its unknown field is ignored.
    cuerpo = R"({"sistemas": [7, {"id": "otro", "descargaVersion": "9.9"},
               {"id": "veterinaria", "descargaVersion": "2.4.0", "descargaUrl": "https://x/y.exe",
                "descargaTamanoMB": 84.5, "extra": 1}]})";
    const auto r = consultar();
    ASSERT_TRUE(r.exito) << r.error().toStdString();
    EXPECT_EQ(agente, "Brivanto");
    EXPECT_EQ(r.datos.value("version").toString(), QStringLiteral("2.4.0"));
    EXPECT_EQ(r.datos.value("url").toString(), QStringLiteral("https://x/y.exe"));
    EXPECT_DOUBLE_EQ(r.datos.value("peso_mb").toDouble(), 84.5);
}

// Only the id is required. A missing version is an empty text, which Comparacion shows is never
// newer, and a missing download falls back to the downloads page.
TEST_F(Catalogo, EntradaSinVersionNiDescarga) {
    cuerpo = R"({"sistemas": [{"id": "veterinaria"}]})";
    const auto r = consultar();
    ASSERT_TRUE(r.exito);
    EXPECT_EQ(r.datos.value("version").toString(), QString());
    EXPECT_EQ(r.datos.value("url").toString(), version::PAGINA_DESCARGAS);
    // An unknown size is left out rather than given as 0, so a caller can tell the two apart.
    EXPECT_FALSE(r.datos.contains("peso_mb"));
}

TEST_F(Catalogo, Fallas) {
    // Four kinds of failure. A status other than success gives the connection text even when its
    // body is valid JSON; then come text that is not JSON or not UTF-8, JSON of the wrong shape,
    // and a sound catalogue without this system.
    const struct { int estado; const char* cuerpo; const char* error; } casos[] = {
        {404, "no", "No se pudo conectar. Revisa tu conexión a internet."},
        {500, "{}", "No se pudo conectar. Revisa tu conexión a internet."},
        {200, "<html>", "La página contestó algo que no se entiende."},
        {200, "{\"sistemas\": \"\xff\"}", "La página contestó algo que no se entiende."},
        {200, "[1, 2]", "El catálogo del sitio no tiene el formato esperado."},
        {200, R"({"sistemas": {"id": "veterinaria"}})", "El catálogo del sitio no tiene el formato esperado."},
        {200, R"({"sistemas": [{"id": "farmacia", "descargaVersion": "3.0"}]})",
         "El sitio todavía no publica este sistema."},
    };
    for (const auto& c : casos) {
        estado = c.estado;
        cuerpo = c.cuerpo;
        const auto r = consultar();
        EXPECT_FALSE(r.exito) << c.cuerpo;
        EXPECT_EQ(r.error(), QString::fromUtf8(c.error)) << c.cuerpo;
    }
}

TEST(CatalogoSinServidor, NoConecta) {
    // Port 1 on loopback: nothing listens there, so the connection is refused at once.
    const auto r = version::consultar_ultima_version(QStringLiteral("http://127.0.0.1:1/x"));
    EXPECT_FALSE(r.exito);
    EXPECT_EQ(r.error(), QStringLiteral("No se pudo conectar. Revisa tu conexión a internet."));
}
