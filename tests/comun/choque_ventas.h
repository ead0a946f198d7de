#pragma once
// A child process records sales on a file in a loop and is killed with SIGKILL at a random moment;
// after each kill the file must open, pass integrity_check, and hold only whole sales. Shared by the
// store tests (a hundred kills) and the sales benchmark (more). Needs nothing but the store and POSIX.
#include "store/acceso_conexion.h"
#include "store/database.h"

#include <QString>

#include <cerrno>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace choque {

constexpr qint64 STOCK_INICIAL = 1000000000;

struct Productos {
    qint64 contado = 0;     // counted stock, one unit per sale
    qint64 controlado = 0;  // counted, controlled: two units and one book row per sale
    qint64 libre = 0;       // counts no stock
};

struct Resultado {
    int muertes = 0;
    int muertes_con_ventas = 0;  // kills after which more sales stood than before
    qint64 ventas = 0;  // sales in the file at the end
    QString falla;      // empty when every check held
};

inline Productos preparar(const QString& ruta) {
    Database db(ruta);
    Productos p;
    auto agregar = [&](const char* nombre, int controla, int controlado) {
        conexion_de(db).ejecutar(QStringLiteral("INSERT INTO productos (nombre, precio_venta, stock, controla_stock, es_controlado) "
                                        "VALUES (?, 10, ?, ?, ?)"),
                         {QString::fromLatin1(nombre), controla ? STOCK_INICIAL : 0, controla, controlado});
        return conexion_de(db).ultimo_id();
    };
    p.contado = agregar("Contado", 1, 0);
    p.controlado = agregar("Controlado", 1, 1);
    p.libre = agregar("Libre", 0, 0);
    conexion_de(db).commit();
    return p;
}

inline Carrito carrito_de(const Productos& p) {
    auto linea = [](std::optional<qint64> id, const char* nombre, int cantidad) {
        Renglon r;
        r.producto_id = id;
        r.nombre = QString::fromLatin1(nombre);
        r.cantidad = cantidad;
        r.precio_unitario = 10.5;
        return r;
    };
    return {linea(p.contado, "Contado", 1), linea(p.controlado, "Controlado", 2), linea(p.libre, "Libre", 3),
            linea(std::nullopt, "Consulta", 1)};
}

// Every sale has its four lines and its one book row, nothing points to a missing sale, and the
// stock taken from each counted product equals what the existing sales took.
inline QString revisar(const QString& ruta, const Productos& p, qint64* ventas) {
    Database db(ruta);
    const QString integridad = conexion_de(db).escalar(QStringLiteral("PRAGMA integrity_check")).toString();
    if (integridad != QLatin1String("ok")) return QStringLiteral("integrity_check: ") + integridad;
    const qint64 n = conexion_de(db).escalar(QStringLiteral("SELECT COUNT(*) FROM ventas")).toLongLong();
    *ventas = n;
    auto uno = [&](const char* sql) { return conexion_de(db).escalar(QString::fromLatin1(sql)).toLongLong(); };
    if (uno("SELECT COUNT(*) FROM (SELECT v.id FROM ventas v LEFT JOIN venta_detalle d ON d.venta_id = v.id "
            "GROUP BY v.id HAVING COUNT(d.id) <> 4)") != 0)
        return QStringLiteral("a sale without its four lines");
    if (uno("SELECT COUNT(*) FROM (SELECT v.id FROM ventas v LEFT JOIN registro_controlados r ON r.venta_id = v.id "
            "GROUP BY v.id HAVING COUNT(r.id) <> 1)") != 0)
        return QStringLiteral("a sale without its one book row");
    if (uno("SELECT COUNT(*) FROM venta_detalle WHERE venta_id NOT IN (SELECT id FROM ventas)") != 0 ||
        uno("SELECT COUNT(*) FROM registro_controlados WHERE venta_id NOT IN (SELECT id FROM ventas)") != 0)
        return QStringLiteral("lines or book rows of a missing sale");
    if (uno("SELECT COUNT(*) FROM ventas WHERE total <> 74 OR descuento_monto <> -0.5") != 0)
        return QStringLiteral("a sale header with other amounts");
    auto stock = [&](qint64 id) {
        return conexion_de(db).escalar(QStringLiteral("SELECT stock FROM productos WHERE id = ?"), {id}).toLongLong();
    };
    if (stock(p.contado) != STOCK_INICIAL - n) return QStringLiteral("counted stock disagrees with %1 sales").arg(n);
    if (stock(p.controlado) != STOCK_INICIAL - 2 * n)
        return QStringLiteral("controlled stock disagrees with %1 sales").arg(n);
    if (stock(p.libre) != 0) return QStringLiteral("uncounted stock changed");
    return {};
}

// Sells until killed; after its first committed sale it writes one byte to `aviso`, so that the kill
// that follows lands among sales however slowly a loaded machine starts the child.
[[noreturn]] inline void vender_sin_fin(const QString& ruta, const Carrito& carrito, int aviso) {
    try {
        Database db(ruta);
        for (bool primera = true;; primera = false) {
            db.registrar_venta(carrito, QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"), 100.0,
                               {.doctor_nombre = QStringLiteral("Laura Gómez Díaz"), .folio_receta = QStringLiteral("F-1")});
            if (primera && write(aviso, "v", 1) != 1) break;
        }
    } catch (...) {
    }
    _exit(3);
}

// Kills `muertes` children, each a random 1 to `espera_max_ms` milliseconds after its first sale stood.
inline Resultado matar_y_revisar(const QString& ruta, int muertes, int espera_max_ms, unsigned semilla) {
    Resultado r;
    const Productos p = preparar(ruta);
    const Carrito carrito = carrito_de(p);
    std::mt19937 azar(semilla);
    std::uniform_int_distribution<int> espera(1000, espera_max_ms * 1000);
    for (int k = 0; k < muertes; ++k) {
        int tubo[2];
        if (pipe(tubo) != 0) {
            r.falla = QStringLiteral("pipe failed");
            return r;
        }
        const pid_t hijo = fork();
        if (hijo < 0) {
            r.falla = QStringLiteral("fork failed");
            return r;
        }
        if (hijo == 0) {
            close(tubo[0]);
            vender_sin_fin(ruta, carrito, tubo[1]);
        }
        close(tubo[1]);
        char c = 0;
        // Blocks until the child's first sale stands (or it ended, which the wait below reports).
        while (read(tubo[0], &c, 1) < 0 && errno == EINTR) {
        }
        close(tubo[0]);
        usleep(static_cast<useconds_t>(espera(azar)));
        kill(hijo, SIGKILL);
        int estado = 0;
        waitpid(hijo, &estado, 0);
        if (!WIFSIGNALED(estado)) {
            r.falla = QStringLiteral("the child ended on its own (status %1) before kill %2").arg(estado).arg(k);
            return r;
        }
        ++r.muertes;
        const qint64 antes = r.ventas;
        r.falla = revisar(ruta, p, &r.ventas);
        if (r.ventas > antes) ++r.muertes_con_ventas;
        if (!r.falla.isEmpty()) {
            r.falla = QStringLiteral("after kill %1: %2").arg(k).arg(r.falla);
            return r;
        }
    }
    return r;
}

}  // namespace choque
