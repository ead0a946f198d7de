// Raw requests from anywhere on the network through the server's own request reader, on one end of a
// socket pair whose other end has written the bytes and shut its writing side: every request is
// answered with a whole HTTP/1.0 reply of the table (JSON body of its Content-Length, closed after it)
// or closed without a word. A first byte of 0 or 1 seals the rest, as a payload, with the right key and
// posts it to the inbox or the snapshot, so what follows the MAC check is reached too.
#include "services/servidor_movil.h"
#include "store/acceso_conexion.h"
#include "store/database.h"
#include "store/reloj.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace sm = servidor_movil;
using nlohmann::json;

namespace {

const QString CLAVE = QStringLiteral("clave-de-fuzzing-0123456789abcde");

struct Entorno {
    std::unique_ptr<QTemporaryDir> carpeta;
    std::unique_ptr<Database> db;
    std::unique_ptr<sm::ServidorMovil> servidor;
    QString llave;
    std::map<int, long> estados;  // 0: closed without an answer
};

Entorno* entorno = nullptr;

void al_salir() {
    if (!entorno) return;
    std::fprintf(stderr, "pedidos por estado:");
    long total = 0;
    for (const auto& [estado, n] : entorno->estados) {
        std::fprintf(stderr, " %d=%ld", estado, n);
        total += n;
    }
    const QString r = conexion_de(*entorno->db).escalar(QStringLiteral("PRAGMA integrity_check")).toString();
    std::fprintf(stderr, " (total %ld), integrity_check: %s\n", total, qPrintable(r));
    if (r != QStringLiteral("ok")) std::abort();
}

Entorno& preparar() {
    if (entorno) return *entorno;
    entorno = new Entorno;
    reloj::fijar(QDateTime(QDate(2026, 9, 26), QTime(10, 0)));
    const QString raiz = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    entorno->carpeta = std::make_unique<QTemporaryDir>(raiz + QStringLiteral("/vet_fuzz_pedido_XXXXXX"));
    entorno->db = std::make_unique<Database>(entorno->carpeta->filePath(QStringLiteral("veterinaria.db")));
    Database& db = *entorno->db;
    conexion_de(db).ejecutar_script(QStringLiteral(
        "PRAGMA synchronous = OFF;"
        "INSERT INTO empleados (usuario, password_hash, nombre_completo, activo) VALUES ('ana', 'x', 'Ana Torres', 1);"));
    // A key as an older installation stored it, in the clear: the seeds are sealed with it.
    db.set_config(sm::CONFIG_CLAVE, CLAVE);
    db.agregar_cliente(QStringLiteral("Ana López"), QStringLiteral("5512345678"), QString(), QString());
    db.agregar_mascota(1, QStringLiteral("Firulais"), QStringLiteral("Perro"));
    db.agregar_servicio(QStringLiteral("Baño"), 150.0, {.duracion_minutos = 30});
    db.agregar_producto(QStringLiteral("CRO-1"), QStringLiteral("Croquetas"), QString(), QStringLiteral("Alimento"), 100,
                        250, 50, 3, QString(), QString(), QString());
    db.abrir_turno(QStringLiteral("ana"), 500.0);
    entorno->servidor = std::make_unique<sm::ServidorMovil>(db, 0);
    entorno->llave = sm::llave_de_sesion(sm::clave_de_vinculacion(db));
    std::atexit(al_salir);
    return *entorno;
}

// The status of a well-formed reply, or aborts.
int revisar(const std::string& r) {
    if (r.empty()) return 0;
    const size_t fin = r.find("\r\n\r\n");
    if (r.rfind("HTTP/1.0 ", 0) != 0 || fin == std::string::npos) std::abort();
    const int estado = std::atoi(r.c_str() + 9);
    static const std::map<int, std::string> razones = {{200, "OK"},          {400, "Bad Request"},
                                                       {403, "Forbidden"},   {404, "Not Found"},
                                                       {413, "Payload Too Large"}, {501, "Not Implemented"}};
    // A 500 would be an internal failure on a healthy store: a finding, not a row of the table here.
    const auto razon = razones.find(estado);
    if (razon == razones.end()) std::abort();
    const std::string cuerpo = r.substr(fin + 4);
    const std::string cabeza = r.substr(0, fin + 2);
    if (cabeza != "HTTP/1.0 " + std::to_string(estado) + " " + razon->second +
                      "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                      std::to_string(cuerpo.size()) + "\r\nConnection: close\r\n")
        std::abort();
    const json j = json::parse(cuerpo, nullptr, false);
    if (!j.is_object()) std::abort();
    if (estado == 200) {
        if (!j.contains("carga") && j.value("tipo", std::string()) != "tazumi_movil") std::abort();
    } else if (!j["error"].is_string()) {
        std::abort();
    }
    return estado;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, size_t largo) {
    Entorno& e = preparar();
    std::string pedido(reinterpret_cast<const char*>(datos), largo);
    if (largo > 0 && datos[0] <= 1) {
        const auto carga = sm::leer_json(pedido.substr(1));
        if (!carga || !carga->is_object()) return 0;
        const std::string sobre = sm::envolver_con_llave(sm::TIPO_BANDEJA, *carga, e.llave).dump();
        pedido = std::string("POST ") + (datos[0] == 0 ? "/movil/bandeja" : "/movil/foto") +
                 " HTTP/1.0\r\nContent-Length: " + std::to_string(sobre.size()) + "\r\n\r\n" + sobre;
    }
    int par[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, par) != 0) std::abort();
    std::string respuesta;
    // The phone's side writes everything and stops writing, then reads until the server closes.
    std::thread telefono([&] {
        size_t enviado = 0;
        while (enviado < pedido.size()) {
            const ssize_t n = ::send(par[0], pedido.data() + enviado, pedido.size() - enviado, MSG_NOSIGNAL);
            if (n <= 0) break;
            enviado += size_t(n);
        }
        ::shutdown(par[0], SHUT_WR);
        char b[65536];
        for (;;) {
            const ssize_t n = ::recv(par[0], b, sizeof b, 0);
            if (n <= 0) break;
            respuesta.append(b, size_t(n));
        }
    });
    e.servidor->atender_conexion(par[1]);
    ::close(par[1]);
    telefono.join();
    ::close(par[0]);
    ++e.estados[revisar(respuesta)];
    if (conexion_de(*e.db).en_transaccion()) std::abort();
    return 0;
}
