// Every search of the store finds what a Spanish speaker types, with or without capitals and accents.
#include "comun/bd_temporal.h"
#include "ventas_datos.h"

#include <functional>

namespace {

// Takes one column in result order, so a whole search can be compared with a list of names.
QStringList columna(const Filas& filas, const char* nombre) {
    QStringList r;
    for (const Fila& f : filas) r << f.texto(QString::fromLatin1(nombre));
    return r;
}

class BusquedasPlegadas : public BdTemporal {};

// Fills each kind of record with the same names, then runs every search with every spelling. A new
// search needs one more line in the table of searches, with the value it should return for each of
// the three words.
TEST_F(BusquedasPlegadas, CadaBusquedaEncuentraLoQueSeTecleaConOSinAcentos) {
    // Each kind holds one row per word, in the searched field, and one that none of the texts finds.
    const QStringList nombres = {QStringLiteral("Analgésico Pérez"), QStringLiteral("Ñandú García"),
                                 QStringLiteral("Juan Ríos"), QStringLiteral("Otro Nombre")};
    for (const QString& n : nombres) {
        db->agregar_producto(QString(), n, QString(), QString(), 1, 2, 10, 1, QString(), QString(), QString());
        db->agregar_cliente(n, QStringLiteral("5512345678"), QString(), QString());
        db->agregar_proveedor(n);
        db->agregar_doctor(n, QString(), QStringLiteral("5500000000"), QStringLiteral("1234567"));
        db->agregar_servicio(n, 100);
        db->registrar_auditoria(QStringLiteral("admin"), QStringLiteral("EDITAR_PRODUCTO"), QStringLiteral("producto"),
                                1, QStringLiteral("Editó '%1'").arg(n));
    }
    // Pets: the words in the pet's name, its owner's name and its breed.
    const qint64 duenio = db->agregar_cliente(QStringLiteral("Dueño Otro"), QStringLiteral("5512345679"), QString(), QString());
    // The loop above did not keep its ids, so the owner is looked up by name. This setup therefore
    // already relies on the customer search.
    const qint64 rios = db->buscar_clientes(QStringLiteral("Juan R"), 1).at(0).entero("id");
    // Neither this pet's name nor its owner's holds a searched word, so only the breed can lead to
    // it.
    db->agregar_mascota(duenio, QStringLiteral("Pelusa"), QStringLiteral("Gato"), {.raza = QStringLiteral("Analgésico Pérez")});
    db->agregar_mascota(duenio, QStringLiteral("Ñandú García"), QStringLiteral("Ave"));
    // Found only through its owner, Juan Ríos, since neither Toby nor Perro holds a searched word.
    db->agregar_mascota(rios, QStringLiteral("Toby"), QStringLiteral("Perro"));
    db->agregar_mascota(duenio, QStringLiteral("Otro Nombre"), QStringLiteral("Perro"));
    // The drug book: the patient's name.
    const qint64 tramadol = insertar_producto(*db, {.nombre = QStringLiteral("Tramadol"), .stock = 100, .es_controlado = 1});
    // Doctor, drug and prescription number are the same in the four sales and hold none of the
    // searched words, so a match has to come from the patient's name.
    for (const QString& n : nombres)
        db->registrar_venta({linea_de(tramadol, QStringLiteral("Tramadol"), 1, 10)}, QStringLiteral("Efectivo"),
                            QStringLiteral("Cliente"), std::nullopt,
                            {.doctor_nombre = QStringLiteral("Laura Gómez Díaz"), .folio_receta = QStringLiteral("RX-1"),
                             .paciente_nombre = n});

    // The lambdas reduce searches with different arguments and result columns to one shape, text
    // in and a list of values out. Searches with a limit of 15 must return the same as those
    // without, because there are far fewer matches than that.
    const struct {
        const char* que;
        // The lambdas capture by reference, so the store and the names above must outlive this
        // table.
        std::function<QStringList(const QString&)> buscar;
        QStringList por_palabra;  // what each word finds
    } busquedas[] = {
        {"productos", [&](const QString& t) { return columna(db->buscar_productos(t), "nombre"); }, nombres},
        {"productos, 15", [&](const QString& t) { return columna(db->buscar_productos(t, {.limite = 15}), "nombre"); }, nombres},
        {"productos por nombre",
         [&](const QString& t) { return columna(db->buscar_productos(t, {.campo = QStringLiteral("nombre")}), "nombre"); }, nombres},
        {"clientes", [&](const QString& t) { return columna(db->buscar_clientes(t), "nombre"); }, nombres},
        {"clientes, 15", [&](const QString& t) { return columna(db->buscar_clientes(t, 15), "nombre"); }, nombres},
        {"mascotas", [&](const QString& t) { return columna(db->buscar_mascotas(t), "nombre"); },
         {QStringLiteral("Pelusa"), QStringLiteral("Ñandú García"), QStringLiteral("Toby")}},
        {"mascotas, 15", [&](const QString& t) { return columna(db->buscar_mascotas(t, 15), "nombre"); },
         {QStringLiteral("Pelusa"), QStringLiteral("Ñandú García"), QStringLiteral("Toby")}},
        {"proveedores", [&](const QString& t) { return columna(db->buscar_proveedores(t), "nombre"); }, nombres},
        {"doctores", [&](const QString& t) { return columna(db->buscar_doctores(t), "nombre_completo"); }, nombres},
        {"servicios", [&](const QString& t) { return columna(db->buscar_servicios(t), "nombre"); }, nombres},
        {"auditoría", [&](const QString& t) { return columna(db->listar_auditoria({.texto = t}), "detalle"); },
         {QStringLiteral("Editó 'Analgésico Pérez'"), QStringLiteral("Editó 'Ñandú García'"), QStringLiteral("Editó 'Juan Ríos'")}},
        {"libro de controlados",
         [&](const QString& t) { return columna(db->listar_registro_controlados({.texto = t}), "paciente_nombre"); }, nombres},
    };
    // The number is the position in por_palabra. For example, "rios" has number 2, which means
    // "Juan Ríos" among the customers but "Toby" among the pets.
    const struct {
        QString texto;
        int palabra;
    } textos[] = {{QStringLiteral("ANALGÉSICO"), 0}, {QStringLiteral("analgesico"), 0}, {QStringLiteral("Analgésico"), 0},
                  {QStringLiteral("ñandú"), 1},      {QStringLiteral("NANDU"), 1},      {QStringLiteral("rios"), 2},
                  {QStringLiteral(" RÍOS "), 2}};
    for (const auto& b : busquedas)
        for (const auto& t : textos) {
            // Names the search and the text in a failure message, which the nested loops would
            // otherwise hide.
            SCOPED_TRACE(std::string(b.que) + " / " + t.texto.toStdString());
            // The whole list is compared, so an extra row or a repeated one fails as much as a
            // missing one. The spaces around " RÍOS " must be trimmed for it to match.
            EXPECT_EQ(b.buscar(t.texto), QStringList{b.por_palabra.at(t.palabra)});
        }
}

// A code is not folded: the barcode's exact match stays exact.
TEST_F(BusquedasPlegadas, ElCodigoSeBuscaExacto) {
    db->agregar_producto(QStringLiteral("ÁB-1"), QStringLiteral("Con acento"), QString(), QString(), 1, 2, 1, 1, QString(),
                         QString(), QString());
    EXPECT_TRUE(db->producto_por_codigo(QStringLiteral("ÁB-1")).has_value());
    // This spelling differs from the stored code in case and accent. The next one differs in the
    // accent alone and must fail too.
    EXPECT_FALSE(db->producto_por_codigo(QStringLiteral("ab-1")).has_value());
    EXPECT_FALSE(db->producto_por_codigo_cualquiera(QStringLiteral("AB-1")).has_value());
    // The search by text still finds it by part of its code.
    EXPECT_EQ(columna(db->buscar_productos(QStringLiteral("ab-1")), "nombre"), QStringList{QStringLiteral("Con acento")});
}

}  // namespace
