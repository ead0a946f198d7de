// The phone server over raw sockets: the exchange and failure tables, the log lines and switching on
// and off. Every request is written byte for byte and the reply read until the server closes.
#include "services/fixture_movil.h"

#include "services/servidor_movil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <thread>
#include <QFile>
#include <QThread>
#include <QFileInfo>
#include <QDir>

namespace sm = servidor_movil;

namespace {

struct Contestacion {
    std::string linea{};
    std::map<std::string, std::string> encabezados{};
    std::string cuerpo{};
    bool cerrada = false;  // the server closed the connection after its reply
    json json_() const { return json::parse(cuerpo); }
};

int conectar(int puerto) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_port = htons(uint16_t(puerto));
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir), 0);
    return s;
}

std::string leer_hasta_cerrar(int s, int espera_ms = 20000) {
    std::string r;
    char b[65536];
    for (;;) {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, espera_ms) <= 0) break;
        const ssize_t n = ::recv(s, b, sizeof b, 0);
        if (n <= 0) break;
        r.append(b, size_t(n));
    }
    return r;
}

Contestacion analizar(const std::string& crudo) {
    Contestacion c;
    const size_t fin = crudo.find("\r\n\r\n");
    if (fin == std::string::npos) return c;
    c.cerrada = true;
    const std::string cabeza = crudo.substr(0, fin);
    c.cuerpo = crudo.substr(fin + 4);
    size_t desde = 0;
    bool primera = true;
    while (desde < cabeza.size()) {
        size_t f = cabeza.find("\r\n", desde);
        if (f == std::string::npos) f = cabeza.size();
        const std::string l = cabeza.substr(desde, f - desde);
        if (primera) c.linea = l;
        else if (const size_t d = l.find(": "); d != std::string::npos) c.encabezados[l.substr(0, d)] = l.substr(d + 2);
        primera = false;
        desde = f + 2;
    }
    return c;
}

Contestacion pedir(int puerto, const std::string& bytes) {
    const int s = conectar(puerto);
    ::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    const std::string r = leer_hasta_cerrar(s);
    ::close(s);
    return analizar(r);
}

// Waits for something the server does, looking every few milliseconds; false if it never happens.
template <class Condicion>
bool esperar_que(Condicion condicion) {
    for (int i = 0; i < 6000; ++i) {
        if (condicion()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condicion();
}

// Whether the server has closed this connection: what it had sent is read and dropped first.
bool cerrada_por_el_servidor(int s, int espera_ms) {
    char b[65536];
    for (;;) {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, espera_ms) <= 0) return false;
        if (::recv(s, b, sizeof b, MSG_DONTWAIT) <= 0) return true;
    }
}

std::string post(const std::string& ruta, const std::string& cuerpo) {
    return "POST " + ruta + " HTTP/1.0\r\nContent-Length: " + std::to_string(cuerpo.size()) + "\r\n\r\n" + cuerpo;
}

}  // namespace

class ServidorHttp : public BdMovil {
protected:
    void SetUp() override {
        BdMovil::SetUp();
        servidor = std::make_unique<sm::ServidorMovil>(*db, 0);
        servidor->encender();
        puerto = servidor->puerto();
        llave = sm::llave_de_sesion(sm::clave_de_vinculacion(*db));
    }
    void TearDown() override {
        servidor.reset();
        BdMovil::TearDown();
    }
    std::string sobre(const json& datos, const QString& con = QString()) {
        return sm::envolver_con_llave(sm::TIPO_BANDEJA, datos, con.isEmpty() ? llave : con).dump();
    }
    json abrir(const Contestacion& c) { return sm::abrir_con_llave(c.json_(), llave); }
    // A second server on a port of its own, with other limits.
    std::unique_ptr<sm::ServidorMovil> con_plazos(const sm::Plazos& plazos) {
        auto otro = std::make_unique<sm::ServidorMovil>(*db, 0, sm::ServidorMovil::RutaDelLogo{}, plazos);
        otro->encender();
        return otro;
    }
    std::string bandeja_de_uno(const std::string& uuid) {
        return post("/movil/bandeja",
                    sobre({{"telefono", "Moto de Luis"},
                           {"usuario", "luis"},
                           {"operaciones", json::array({op(QString::fromStdString(uuid), QStringLiteral("cliente_nuevo"),
                                                           {{"nombre", "Rosa " + uuid}, {"telefono", "5512340009"}})})}}));
    }

    std::unique_ptr<sm::ServidorMovil> servidor;
    int puerto = 0;
    QString llave;
};

TEST_F(ServidorHttp, TablaDeRespuestasCrudas) {
    const std::string grande(70000, 'x');
    const std::string muchos = "POST /movil/foto HTTP/1.0\r\n" + std::string(9000, 'a') + ": b\r\n\r\n";
    const struct {
        const char* caso;
        std::string pedido;
        int estado;
        QString error;  // empty: a body that is not an error
    } casos[] = {
        {"quien", "GET /quien HTTP/1.0\r\n\r\n", 200, {}},
        {"quien con consulta", "GET /quien?x=1 HTTP/1.0\r\n\r\n", 404, sm::MENSAJE_NO_EXISTE},
        {"otra ruta", "GET /movil/foto HTTP/1.0\r\n\r\n", 404, sm::MENSAJE_NO_EXISTE},
        {"foto sin tamaño", "POST /movil/foto HTTP/1.0\r\n\r\n", 400, sm::MENSAJE_SIN_TAMANO},
        {"bandeja de tamaño cero", "POST /movil/bandeja HTTP/1.0\r\nContent-Length: 0\r\n\r\n", 400, sm::MENSAJE_SIN_TAMANO},
        {"foto demasiado grande", "POST /movil/foto HTTP/1.0\r\nContent-Length: 65537\r\n\r\n", 413,
         sm::MENSAJE_DEMASIADO_GRANDE},
        {"bandeja de 5 MiB + 1", "POST /movil/bandeja HTTP/1.0\r\nContent-Length: 5242881\r\n\r\n", 413,
         sm::MENSAJE_DEMASIADO_GRANDE},
        {"otra ruta con cuerpo", post("/movil/otra", "{\"a\":1}"), 404, sm::MENSAJE_NO_EXISTE},
        {"cuerpo que no es JSON", post("/movil/foto", "hola"), 400, sm::MENSAJE_NO_SE_ENTIENDE},
        {"cuerpo que no es UTF-8", post("/movil/foto", "{\"a\":\"\xff\"}"), 400, sm::MENSAJE_NO_SE_ENTIENDE},
        {"sobre ajeno", post("/movil/foto", "{\"carga\":\"x\",\"cifrado\":{\"kdf\":\"sha256-directo\"}}"), 403,
         sm::MENSAJE_NO_VINCULADO},
        {"no es sobre", post("/movil/bandeja", "[1]"), 403, sm::MENSAJE_NO_ES_SOBRE},
        // An unreadable length counts as none.
        {"largo con signo", "POST /movil/foto HTTP/1.0\r\nContent-Length: +5\r\n\r\nabcde", 400, sm::MENSAJE_SIN_TAMANO},
        {"largo con letras", "POST /movil/bandeja HTTP/1.0\r\nContent-Length: 12a\r\n\r\n{}", 400, sm::MENSAJE_SIN_TAMANO},
        {"largo vacío", "POST /movil/bandeja HTTP/1.0\r\nContent-Length:\r\n\r\n{}", 400, sm::MENSAJE_SIN_TAMANO},
        {"dos largos distintos", "POST /movil/foto HTTP/1.0\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", 400,
         sm::MENSAJE_SIN_TAMANO},
        {"otra ruta con largo ilegible", "POST /movil/otra HTTP/1.0\r\nContent-Length: x\r\n\r\n", 404, sm::MENSAJE_NO_EXISTE},
        {"troceado", "POST /movil/foto HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 400,
         sm::MENSAJE_NO_SE_ENTIENDE},
        {"basura", "hola\r\n\r\n", 400, sm::MENSAJE_NO_SE_ENTIENDE},
        {"cabeceras de más", muchos, 400, sm::MENSAJE_NO_SE_ENTIENDE},
        {"PUT", "PUT /movil/foto HTTP/1.0\r\n\r\n", 501, sm::MENSAJE_METODO},
        {"DELETE", "DELETE /quien HTTP/1.0\r\n\r\n", 501, sm::MENSAJE_METODO},
        {"HEAD", "HEAD /quien HTTP/1.0\r\n\r\n", 501, sm::MENSAJE_METODO},
        {"PATCH", "PATCH /movil/bandeja HTTP/1.0\r\n\r\n", 501, sm::MENSAJE_METODO},
    };
    for (const auto& c : casos) {
        Contestacion r = pedir(puerto, c.pedido);
        EXPECT_EQ(r.linea.substr(0, 12), "HTTP/1.0 " + std::to_string(c.estado)) << c.caso;
        EXPECT_EQ(r.encabezados["Content-Type"], "application/json; charset=utf-8") << c.caso;
        EXPECT_EQ(r.encabezados["Content-Length"], std::to_string(r.cuerpo.size())) << c.caso;
        EXPECT_TRUE(r.cerrada) << c.caso;
        if (c.error.isEmpty()) continue;
        EXPECT_EQ(r.json_(), (json{{"error", s(c.error)}})) << c.caso;
    }
    EXPECT_EQ(pedir(puerto, "GET /quien HTTP/1.0\r\n\r\n").json_(),
              (json{{"tipo", "tazumi_movil"}, {"version", 1}, {"negocio", "Mi Veterinaria"}}));
    EXPECT_EQ(servidor->cambios(), 0u);
}

TEST_F(ServidorHttp, UnTamanoDeMasSeRechazaSinLeerElCuerpo) {
    const int s = conectar(puerto);
    const std::string cabeza = "POST /movil/bandeja HTTP/1.0\r\nContent-Length: 6000000\r\n\r\n";
    QElapsedTimer t;
    t.start();
    ::send(s, cabeza.data(), cabeza.size(), MSG_NOSIGNAL);
    const Contestacion r = analizar(leer_hasta_cerrar(s));
    ::close(s);
    EXPECT_EQ(r.linea, "HTTP/1.0 413 Payload Too Large");
    EXPECT_LT(t.elapsed(), 1000);  // answered at once, not after a body that never comes
}

TEST_F(ServidorHttp, FotoYBandejaEnSobres) {
    const Contestacion foto = pedir(puerto, post("/movil/foto", sobre(json::object())));
    ASSERT_EQ(foto.linea, "HTTP/1.0 200 OK");
    EXPECT_EQ(foto.json_()["tipo"], "movil_foto");
    const json f = abrir(foto);
    ASSERT_TRUE(f.contains("huella"));
    EXPECT_EQ(abrir(pedir(puerto, post("/movil/foto", sobre({{"huella", f["huella"]}})))),
              (json{{"sin_cambios", true}, {"huella", f["huella"]}}));

    const json bandeja = {{"telefono", "Moto de Ana"},
                          {"usuario", "ana"},
                          {"operaciones", json::array({op(QStringLiteral("http-op-001"), QStringLiteral("cliente_nuevo"),
                                                          {{"nombre", "Rosa"}, {"telefono", "5512340001"}})})}};
    const Contestacion r = pedir(puerto, post("/movil/bandeja", sobre(bandeja)));
    ASSERT_EQ(r.linea, "HTTP/1.0 200 OK");
    EXPECT_EQ(r.json_()["tipo"], "movil_acuse");
    EXPECT_EQ(abrir(r)["procesadas"][0]["resultado"], "aplicada");
    EXPECT_EQ(servidor->cambios(), 1u);
    // The same envelope again applies nothing.
    EXPECT_EQ(abrir(pedir(puerto, post("/movil/bandeja", sobre(bandeja))))["procesadas"][0]["repetida"], true);
    EXPECT_EQ(servidor->cambios(), 1u);
    EXPECT_EQ(contar(QStringLiteral("clientes")), 3);
    // Not an inbox: 400 with the refusal; a renewed key: 403.
    EXPECT_EQ(pedir(puerto, post("/movil/bandeja", sobre({{"x", 1}}))).json_(),
              (json{{"error", s(movil::MENSAJE_NO_ES_BANDEJA)}}));
    const std::string viejo = sobre(bandeja);
    sm::renovar_clave_de_vinculacion(*db);
    const Contestacion ajeno = pedir(puerto, post("/movil/bandeja", viejo));
    EXPECT_EQ(ajeno.linea, "HTTP/1.0 403 Forbidden");
    EXPECT_EQ(ajeno.json_(), (json{{"error", s(sm::MENSAJE_NO_VINCULADO)}}));
}

TEST_F(ServidorHttp, LineasDeLaBitacora) {
    const json espera = op(QStringLiteral("http-venta-1"), QStringLiteral("venta"),
                           {{"metodo_pago", "Efectivo"}, {"renglones", {{{"tipo", "traslado"}, {"precio", 100}}}}});
    const json con_aviso = op(QStringLiteral("http-cli-002"), QStringLiteral("cliente_nuevo"),
                              {{"nombre", "Otra Ana"}, {"telefono", "5512345678"}});
    const json mala = op(QStringLiteral("http-cli-003"), QStringLiteral("cliente_nuevo"), {{"nombre", "X"}, {"telefono", "1"}});
    for (int i = 0; i < 3; ++i)
        servidor->atender(sm::RUTA_BANDEJA, json::parse(sobre({{"telefono", "Moto"}, {"operaciones", json::array({espera})}})));
    servidor->atender(sm::RUTA_BANDEJA, json::parse(sobre({{"operaciones", json::array({con_aviso, mala})}})));
    QStringList lineas;
    for (const QString& l : servidor->recoger_bitacora()) lineas.append(l.mid(7));  // after "HH:MM  "
    EXPECT_EQ(lineas, (QStringList{
                          QStringLiteral("Moto tiene una venta esperando: no hay turno de caja abierto. Entra sola al abrirlo."),
                          QStringLiteral("Un teléfono dio de alta al cliente Otra Ana."),
                          QStringLiteral("   ⚠ Ya había otro cliente con ese teléfono: Ana López."),
                          QStringLiteral("Un teléfono mandó algo que no se aplicó: El teléfono debe tener exactamente 10 dígitos.")}));
    EXPECT_TRUE(servidor->recoger_bitacora().isEmpty());
    for (int i = 0; i < 201; ++i) servidor->anotar(QStringLiteral("línea %1").arg(i));
    const QStringList h = servidor->historial();
    EXPECT_EQ(h.size(), 200);
    EXPECT_TRUE(h.last().endsWith(QStringLiteral("línea 200")));
    EXPECT_TRUE(h.first().endsWith(QStringLiteral("línea 1")));
    EXPECT_EQ(servidor->recoger_bitacora().size(), 201);
    // The pairing screen's reading: the history, with the pending line dropped in the same step.
    servidor->anotar(QStringLiteral("tras"));
    const QStringList tomado = servidor->tomar_historial();
    EXPECT_EQ(tomado.size(), 200);
    EXPECT_TRUE(tomado.last().endsWith(QStringLiteral("tras")));
    EXPECT_TRUE(servidor->recoger_bitacora().isEmpty());
}

TEST_F(ServidorHttp, EncenderYApagar) {
    servidor->encender();  // already on: binds nothing more
    EXPECT_EQ(servidor->puerto(), puerto);
    EXPECT_TRUE(servidor->encendido());
    // A second copy is refused the port and stays off.
    sm::ServidorMovil segunda(*db, puerto);
    EXPECT_THROW(segunda.encender(), ErrorOperacional);
    EXPECT_FALSE(segunda.encendido());
    segunda.apagar();
    QElapsedTimer t;
    t.start();
    servidor->apagar();
    EXPECT_LT(t.elapsed(), 1000);
    servidor->apagar();
    EXPECT_FALSE(servidor->encendido());
    // The next window takes the same port at once.
    sm::ServidorMovil siguiente(*db, puerto);
    siguiente.encender();
    EXPECT_EQ(pedir(puerto, "GET /quien HTTP/1.0\r\n\r\n").linea, "HTTP/1.0 200 OK");
    siguiente.apagar();
    sm::ServidorMovil nunca(*db, 0);
    nunca.apagar();
    EXPECT_FALSE(nunca.encendido());
    EXPECT_EQ(nunca.direccion().section(QLatin1Char(':'), 1), QStringLiteral("0"));
}

TEST_F(ServidorHttp, UnClienteQueSeDetieneSeCierraYElSiguienteEsAtendido) {
    const int lento = conectar(puerto);
    const std::string mitad = "POST /movil/bandeja HTTP/1.0\r\nContent-Len";
    ::send(lento, mitad.data(), mitad.size(), MSG_NOSIGNAL);
    const std::string nada = leer_hasta_cerrar(lento, 15000);
    ::close(lento);
    EXPECT_EQ(nada, "");  // closed at the limit without an answer
    EXPECT_EQ(pedir(puerto, "GET /quien HTTP/1.0\r\n\r\n").linea, "HTTP/1.0 200 OK");
}

namespace {

// Descriptors of this process open on `archivo` (each SQLite connection holds one on the database).
int conexiones_al_archivo(const QString& archivo) {
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == archivo) ++n;
    return n;
}

// Connections waiting on the listener of `puerto` to be accepted (its receive queue in /proc/net/tcp).
int sin_aceptar(int puerto) {
    QFile tabla(QStringLiteral("/proc/net/tcp"));
    if (!tabla.open(QIODevice::ReadOnly)) return -1;
    const QString local = QStringLiteral(":%1").arg(puerto, 4, 16, QLatin1Char('0')).toUpper();
    for (const QByteArray& linea : tabla.readAll().split('\n')) {
        const QStringList c = QString::fromLatin1(linea).simplified().split(QLatin1Char(' '));
        if (c.size() > 4 && c[1].endsWith(local) && c[3] == QStringLiteral("0A"))
            return c[4].section(QLatin1Char(':'), 1).toInt(nullptr, 16);
    }
    return -1;
}

}  // namespace

// An import while a phone is delivering: switching the server off (what the import asks of the window)
// lets the request in hand finish and be answered, closes the server thread's connection to the file
// and leaves the port closed; the file is then replaced, and switching on again serves the new one.
TEST_F(ServidorHttp, UnaImportacionDuranteUnaEntrega) {
    const QString archivo = QFileInfo(ruta).canonicalFilePath();
    const int nuestras = conexiones_al_archivo(archivo);
    ASSERT_GE(nuestras, 1);
    json ops = json::array();
    for (int i = 0; i < 5; ++i)
        ops.push_back(op(QStringLiteral("op-importa-%1").arg(i), QStringLiteral("cliente_nuevo"),
                         {{"nombre", "Cliente " + std::to_string(i)}, {"telefono", "551234500" + std::to_string(i)}}));
    const std::string pedido = post("/movil/bandeja", sobre({{"telefono", "Moto"}, {"usuario", "ana"}, {"operaciones", ops}}));
    const int s = conectar(puerto);
    ASSERT_EQ(::send(s, pedido.data(), pedido.size() - 1, MSG_NOSIGNAL), ssize_t(pedido.size() - 1));
    // In hand: the server has taken the connection off its listener and waits for the last byte.
    for (int i = 0; i < 4000 && sin_aceptar(puerto) != 0; ++i) QThread::msleep(5);
    ASSERT_EQ(sin_aceptar(puerto), 0);
    std::thread importacion([&] { servidor->apagar(); });
    ::send(s, pedido.data() + pedido.size() - 1, 1, MSG_NOSIGNAL);
    const Contestacion r = analizar(leer_hasta_cerrar(s));
    ::close(s);
    importacion.join();
    EXPECT_EQ(r.linea, "HTTP/1.0 200 OK");
    EXPECT_EQ(abrir(r)["resumen"], "5 aplicadas");
    EXPECT_EQ(contar(QStringLiteral("movil_operaciones")), 5);
    EXPECT_FALSE(servidor->encendido());
    EXPECT_EQ(conexiones_al_archivo(archivo), nuestras);
    // A phone calling now finds no server and keeps its work.
    {
        const int otro = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_port = htons(uint16_t(puerto));
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_NE(::connect(otro, reinterpret_cast<sockaddr*>(&dir), sizeof dir), 0);
        ::close(otro);
    }
    // The import: the file closed here, another in its place, opened again; the server serves that one.
    db.reset();
    ASSERT_TRUE(QFile::remove(ruta));
    {
        Database importada(ruta);
        importada.set_config(QStringLiteral("nombre_farmacia"), QStringLiteral("Clínica Importada"));
    }
    db = std::make_unique<Database>(ruta);
    servidor->encender();
    EXPECT_EQ(pedir(servidor->puerto(), "GET /quien HTTP/1.0\r\n\r\n").json_()["negocio"], "Clínica Importada");
}

// A slow or silent phone holds no other: connections are served side by side, each within its limits.

// Connections that only connect, far past the cap: the longest idle make room, the newest stay, and a
// phone calling then is answered. The request limit is long here, so only the cap closes anything.
TEST_F(ServidorHttp, QuinientasConexionesOciosasYOtroTelefonoEsAtendido) {
    const sm::Plazos plazos{.ms_pedido = 600000, .max_conexiones = 64};
    const auto paciente = con_plazos(plazos);
    const int p = paciente->puerto();
    std::vector<int> ociosas;
    for (int i = 0; i < 500; ++i) ociosas.push_back(conectar(p));
    ASSERT_TRUE(esperar_que([&] { return sin_aceptar(p) == 0 && paciente->conexiones_abiertas() == 64; }));
    EXPECT_EQ(pedir(p, "GET /quien HTTP/1.0\r\n\r\n").linea, "HTTP/1.0 200 OK");
    const Contestacion r = pedir(p, bandeja_de_uno("op-ocio-0001"));
    ASSERT_EQ(r.linea, "HTTP/1.0 200 OK");
    EXPECT_EQ(abrir(r)["procesadas"][0]["resultado"], "aplicada");
    EXPECT_LE(paciente->conexiones_abiertas(), 64);
    // The first ones were closed for the later ones; the last ones are still open.
    int cerradas = 0;
    for (int s : ociosas) cerradas += cerrada_por_el_servidor(s, 0) ? 1 : 0;
    EXPECT_GE(cerradas, 500 - 64);
    EXPECT_TRUE(cerrada_por_el_servidor(ociosas.front(), 0));
    EXPECT_FALSE(cerrada_por_el_servidor(ociosas.back(), 0));
    for (int s : ociosas) ::close(s);
}

// A body that comes a byte at a time is closed at its request's deadline, unanswered and not applied,
// however long it would keep dripping.
TEST_F(ServidorHttp, UnCuerpoGotaAGotaSeCierraASuPlazo) {
    const auto estricto = con_plazos({.ms_pedido = 1000});
    const std::string pedido = bandeja_de_uno("op-gota-0001");
    const size_t cabeza = pedido.find("\r\n\r\n") + 4;
    const int s = conectar(estricto->puerto());
    ASSERT_EQ(::send(s, pedido.data(), cabeza, MSG_NOSIGNAL), ssize_t(cabeza));
    size_t enviado = cabeza;
    std::string recibido;
    bool cerrada = false;
    while (!cerrada && enviado < pedido.size()) {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
            char b[4096];
            const ssize_t n = ::recv(s, b, sizeof b, 0);
            if (n > 0) recibido.append(b, size_t(n));
            cerrada = n <= 0;
        } else {
            ::send(s, pedido.data() + enviado++, 1, MSG_NOSIGNAL);
        }
    }
    ::close(s);
    EXPECT_TRUE(cerrada);
    EXPECT_LT(enviado, pedido.size());
    EXPECT_EQ(recibido, "");
    EXPECT_FALSE(db->movil_operacion(QStringLiteral("op-gota-0001")));
    EXPECT_EQ(estricto->cambios(), 0u);
}

// A snapshot larger than what the sockets buffer, for a phone that stops reading it.
class ServidorConFotoGrande : public ServidorHttp {
protected:
    void SetUp() override {
        ServidorHttp::SetUp();
        conexion_de(*db).ejecutar_script(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
            "INSERT INTO clientes (nombre, telefono, direccion) "
            "SELECT 'Cliente ' || i, printf('55%08d', i), printf('%.1200c', 'x') FROM n;"));
        conexion_de(*db).commit();
    }
    // Asks for the snapshot with a small receive window and reads nothing of the reply.
    int foto_sin_leer(int p) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        const int chico = 4096;
        ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &chico, sizeof chico);
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_port = htons(uint16_t(p));
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir), 0);
        const std::string pedido = post("/movil/foto", sobre(json::object()));
        ::send(s, pedido.data(), pedido.size(), MSG_NOSIGNAL);
        return s;
    }
};

TEST_F(ServidorConFotoGrande, UnaFotoQueNadieLeeNoDetieneAOtroTelefono) {
    const int quieto = foto_sin_leer(puerto);
    ASSERT_TRUE(esperar_que([&] { return servidor->respuestas_en_curso() == 1; }));
    EXPECT_EQ(pedir(puerto, "GET /quien HTTP/1.0\r\n\r\n").linea, "HTTP/1.0 200 OK");
    const Contestacion r = pedir(puerto, bandeja_de_uno("op-quieto-0001"));
    ASSERT_EQ(r.linea, "HTTP/1.0 200 OK");
    EXPECT_EQ(abrir(r)["procesadas"][0]["resultado"], "aplicada");
    // Both answered while the snapshot still waited on its phone, which then gets it whole.
    EXPECT_EQ(servidor->respuestas_en_curso(), 1);
    const int amplio = 4 << 20;
    ::setsockopt(quieto, SOL_SOCKET, SO_RCVBUF, &amplio, sizeof amplio);
    const Contestacion foto = analizar(leer_hasta_cerrar(quieto));
    ::close(quieto);
    ASSERT_EQ(foto.linea, "HTTP/1.0 200 OK");
    EXPECT_EQ(foto.encabezados.at("Content-Length"), std::to_string(foto.cuerpo.size()));
    EXPECT_GT(foto.cuerpo.size(), size_t(6000000));  // well past what the sockets buffer
    EXPECT_EQ(abrir(foto)["clientes"].size(), 5002u);
}

// Switching off while a reply waits on a phone that reads nothing: the port is free for the next server
// at once, and the reply is cut rather than waited for.
TEST_F(ServidorConFotoGrande, ApagarDuranteUnaRespuestaDetenidaYOtroServidorEnElPuerto) {
    const int quieto = foto_sin_leer(puerto);
    ASSERT_TRUE(esperar_que([&] { return servidor->respuestas_en_curso() == 1; }));
    servidor->apagar();
    EXPECT_FALSE(servidor->encendido());
    sm::ServidorMovil siguiente(*db, puerto);
    ASSERT_NO_THROW(siguiente.encender());
    EXPECT_EQ(pedir(puerto, "GET /quien HTTP/1.0\r\n\r\n").linea, "HTTP/1.0 200 OK");
    // Only now does the first phone read: a part of its reply, then the closed connection.
    const Contestacion cortada = analizar(leer_hasta_cerrar(quieto));
    ::close(quieto);
    ASSERT_EQ(cortada.linea, "HTTP/1.0 200 OK");
    EXPECT_LT(cortada.cuerpo.size(), std::stoul(cortada.encabezados.at("Content-Length")));
    siguiente.apagar();
}

// A snapshot asked while another connection holds the write lock is served: reading the pairing key
// takes no lock.
TEST_F(ServidorHttp, UnaFotoMientrasOtraConexionEscribe) {
    conexion_de(*db).ejecutar_script(QStringLiteral("BEGIN IMMEDIATE"));
    const Contestacion foto = pedir(puerto, post("/movil/foto", sobre(json::object())));
    conexion_de(*db).ejecutar_script(QStringLiteral("ROLLBACK"));
    ASSERT_EQ(foto.linea, "HTTP/1.0 200 OK");
    EXPECT_TRUE(abrir(foto).contains("huella"));
}
