// Sales survive a killed process, and two connections selling at once lose and double nothing.
#include "store/acceso_conexion.h"
#include "comun/choque_ventas.h"
#include "store/ventas_datos.h"

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

TEST(VentasFiabilidad, ProcesoMatadoDejaSoloVentasEnteras) {
    QTemporaryDir carpeta;
    ASSERT_TRUE(carpeta.isValid());
    const QString ruta = carpeta.filePath(QStringLiteral("veterinaria.db"));
    const choque::Resultado r = choque::matar_y_revisar(ruta, 100, 60, 20240515);
    EXPECT_TRUE(r.falla.isEmpty()) << r.falla.toStdString();
    EXPECT_EQ(r.muertes, 100);
    // Most kills must land while sales are being written, or the test proved little.
    EXPECT_GE(r.muertes_con_ventas, 50) << r.ventas << " sales";
}

namespace {

struct Cuenta {
    qint64 ventas = 0;
    qint64 unidades = 0;      // units of the counted product sold
    qint64 entradas = 0;      // units added through stock movements
    qint64 movimientos = 0;
    QStringList fallas;
};

// One thread's work on its own connection: counter sales, phone-style sales inside an operation's
// transaction with its ledger row, and stock entries, for `segundos`.
// A fixed number of rounds, not a time: on a loaded machine a time limit left too few to overlap.
void trabajar(const QString& ruta, qint64 producto, int hilo, int vueltas, Cuenta& c) {
    try {
        Database db(ruta);
        for (int i = 0; i < vueltas; ++i) {
            try {
                const int cantidad = 1 + i % 3;
                const Carrito carrito = {linea_de(producto, QStringLiteral("Croquetas"), cantidad, 10),
                                         linea_libre(QStringLiteral("Consulta"), 100)};
                switch (i % 3) {
                case 0:
                    db.registrar_venta(carrito, QStringLiteral("Efectivo"), QStringLiteral("Cliente"), std::nullopt);
                    ++c.ventas;
                    c.unidades += cantidad;
                    break;
                case 1: {
                    const QString uuid = QStringLiteral("h%1-%2").arg(hilo).arg(i);
                    db.en_una_transaccion([&] {
                        if (db.movil_operacion(uuid)) return;
                        const qint64 id = db.registrar_venta(carrito, QStringLiteral("Efectivo"), QStringLiteral("Cliente"),
                                                             200.0, {.commit = false, .precios_fijos = true,
                                                                     .permitir_sin_stock = true});
                        db.anotar_movil_operacion(uuid, QStringLiteral("venta"), QStringLiteral("aplicada"),
                                                  {.entidad = QStringLiteral("ventas"), .entidad_id = id, .commit = false});
                    });
                    ++c.ventas;
                    c.unidades += cantidad;
                    break;
                }
                default:
                    db.registrar_movimiento_inventario(producto, QStringLiteral("ENTRADA"), 5, QStringLiteral("prueba"));
                    ++c.movimientos;
                    c.entradas += 5;
                }
            } catch (const ErrorBaseDatos& e) {
                c.fallas << e.mensaje();
            }
        }
    } catch (const ErrorBaseDatos& e) {
        c.fallas << e.mensaje();
    }
}

}  // namespace

TEST(VentasFiabilidad, DosConexionesALaVezNoPierdenNiDuplican) {
    QTemporaryDir carpeta;
    ASSERT_TRUE(carpeta.isValid());
    const QString ruta = carpeta.filePath(QStringLiteral("veterinaria.db"));
    const qint64 inicial = 1000000;
    qint64 producto = 0;
    {
        Database db(ruta);
        producto = insertar_producto(db, {.stock = inicial});
    }
    Cuenta a, b;
    std::thread ta(trabajar, ruta, producto, 1, 90, std::ref(a));
    std::thread tb(trabajar, ruta, producto, 2, 90, std::ref(b));
    ta.join();
    tb.join();
    EXPECT_TRUE(a.fallas.isEmpty()) << a.fallas.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(b.fallas.isEmpty()) << b.fallas.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(a.ventas, 60);  // two of every three rounds sell
    EXPECT_EQ(b.ventas, 60);

    Database db(ruta);
    EXPECT_EQ(contar(db, QStringLiteral("ventas")), a.ventas + b.ventas);
    EXPECT_EQ(contar(db, QStringLiteral("venta_detalle")), 2 * (a.ventas + b.ventas));
    EXPECT_EQ(contar(db, QStringLiteral("movimientos_inventario")), a.movimientos + b.movimientos);
    EXPECT_EQ(conexion_de(db).escalar(QStringLiteral("SELECT COUNT(*) FROM movil_operaciones")).toLongLong(),
              conexion_de(db).escalar(QStringLiteral("SELECT COUNT(*) FROM ventas WHERE recibido = 200")).toLongLong());
    EXPECT_EQ(stock_de(db, producto), inicial - a.unidades - b.unidades + a.entradas + b.entradas);
}

class Escritura : public BdTemporal {};

TEST_F(Escritura, ComenzarEscrituraTomaElCandadoDesdeElPrincipio) {
    auto otra = otra_conexion();
    conexion_de(*db).comenzar_escritura();
    EXPECT_TRUE(conexion_de(*db).en_transaccion());
    EXPECT_NO_THROW(conexion_de(*db).comenzar_escritura());  // inside a transaction it does nothing
    conexion_de(*otra).ejecutar_script(QStringLiteral("PRAGMA busy_timeout = 0"));
    // No row written yet, and the other connection already cannot write.
    EXPECT_THROW(conexion_de(*otra).ejecutar(QStringLiteral("INSERT INTO impresoras (alias, nombre_sistema) VALUES ('a', 'b')")),
                 ErrorOperacional);
    conexion_de(*otra).rollback();
    conexion_de(*db).rollback();
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
    EXPECT_NO_THROW(conexion_de(*otra).ejecutar(QStringLiteral("INSERT INTO impresoras (alias, nombre_sistema) VALUES ('a', 'b')")));
    conexion_de(*otra).commit();
}
