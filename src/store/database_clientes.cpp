/*
 * Reads and writes the clients and pets of the store's SQLite database. Adding or editing runs the
 * text checks first and opens the write step only when they pass, so refused input leaves the
 * tables untouched. Removing sets activo to 0 and writes an audit entry in the same transaction,
 * which keeps the row for the pets and sales that point to it. Searches match inside SQL with
 * contiene_plegado and put the rows in name order afterwards. Unlimited searches and the choosing
 * lists go through _releer with a member that holds the result, while limited pet searches lean on
 * column values and owner names kept in valores_de_mascotas_.
 */
#include "store/database.h"
#include "store/orden.h"
#include "store/captura.h"
#include "store/reloj.h"
#include "store/utilidades.h"

using captura::opcional;
using captura::recortado_o_nulo;
using captura::vacio_a_nulo;

namespace {

// The LEFT JOIN keeps a pet whose owner row is not found, with duenio and duenio_telefono as NULL.
// The owner's activo is not looked at, so pets of a removed client still show the name. Callers
// append their WHERE directly, hence the space at the end.
const QString SELECT_MASCOTA_CON_DUENIO = QStringLiteral(
    "SELECT m.*, c.nombre AS duenio, c.telefono AS duenio_telefono "
    "FROM mascotas m LEFT JOIN clientes c ON c.id = m.cliente_id ");

// Accepts the characters 0 to 9 and no other Unicode digits. Separators are not removed: "55 1234
// 5678" has 12 characters and fails on its length.
bool diez_digitos(const QString& telefono) {
    if (telefono.size() != 10) return false;
    for (const QChar c : telefono)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// The trimmed values that agregar_cliente and editar_cliente store. A null numero_tarjeta stands
// for no card number.
struct ClienteRevisado {
    QString nombre;
    QString telefono;
    QVariant numero_tarjeta;
};

// What every client form holds besides the phone: lengths the screens show, an address mail can use.
void revisar_textos_cliente(const QString& nombre, const std::optional<QString>& correo,
                            const std::optional<QString>& direccion) {
    using namespace utilidades;
    // These checks receive the arguments as the caller typed them, not the trimmed copy in
    // ClienteRevisado. A mail or address not given is checked as an empty text.
    rechazar_si(falla_de_largo(nombre, LARGO_NOMBRE, QStringLiteral("Nombre")));
    rechazar_si(falla_de_correo(correo.value_or(QString())));
    rechazar_si(falla_de_largo(direccion.value_or(QString()), LARGO_TEXTO, QStringLiteral("Dirección")));
}

// The pet's own texts and its birth date.
template <typename Opciones>
void revisar_textos_mascota(const QString& nombre, const QString& especie, const Opciones& op) {
    using namespace utilidades;
    // A template because adding and editing pass different option types; both must have raza,
    // color_senas, microchip, alergias, notas and fecha_nacimiento under these names.
    rechazar_si(falla_de_largo(nombre, LARGO_NOMBRE, QStringLiteral("Nombre")));
    rechazar_si(falla_de_largo(especie, LARGO_NOMBRE, QStringLiteral("Especie")));
    rechazar_si(falla_de_largo(op.raza, LARGO_NOMBRE, QStringLiteral("Raza")));
    rechazar_si(falla_de_largo(op.color_senas, LARGO_TEXTO, QStringLiteral("Color y señas")));
    rechazar_si(falla_de_largo(op.microchip, LARGO_NOMBRE, QStringLiteral("Microchip")));
    rechazar_si(falla_de_largo(op.alergias, LARGO_NOTAS, QStringLiteral("Alergias")));
    rechazar_si(falla_de_largo(op.notas, LARGO_NOTAS, QStringLiteral("Notas")));
    // The birth date is checked against the current day given by reloj, so the same text can get
    // another answer on another day.
    rechazar_si(falla_de_nacimiento(op.fecha_nacimiento, reloj::hoy()));
}

// Trims first and tests afterwards, so a name of spaces counts as empty. The first rule broken
// throws ErrorValidacion with the message for the user; callers run this before their write step.
ClienteRevisado revisar_cliente(const QString& nombre, const QString& telefono, bool tiene_tarjeta,
                                const std::optional<QString>& numero_tarjeta) {
    ClienteRevisado r{nombre.trimmed(), telefono.trimmed(), recortado_o_nulo(numero_tarjeta.value_or(QString()))};
    if (r.nombre.isEmpty()) throw ErrorValidacion(QStringLiteral("El nombre del cliente es obligatorio."));
    // An empty phone would also fail the digit test; asking first gives it its own message.
    if (r.telefono.isEmpty()) throw ErrorValidacion(QStringLiteral("El teléfono del cliente es obligatorio."));
    if (!diez_digitos(r.telefono))
        throw ErrorValidacion(QStringLiteral("El teléfono debe tener exactamente 10 dígitos."));
    // The card number is required only when the client is said to have a card.
    if (tiene_tarjeta && r.numero_tarjeta.isNull())
        throw ErrorValidacion(QStringLiteral("Debes leer la tarjeta del cliente."));
    return r;
}

// Tax fields are stored unchanged, or as no value when empty.

}  // namespace

// ---- clients ----

Filas Database::listar_clientes() {
    // The id settles the order of clients whose names are equal without regard to ASCII case, so
    // the list does not shuffle between reads.
    return conn.consultar(
        QStringLiteral("SELECT * FROM clientes WHERE activo = 1 ORDER BY nombre COLLATE NOCASE, id"));
}

Filas Database::clientes_para_elegir() {
    // Four narrow columns: the engine's sort is cheap here (see orden.h for the wide listings).
    return _releer(clientes_a_elegir_, {}, [&] {
        return conn.consultar(QStringLiteral("SELECT id, nombre, telefono, descuento FROM clientes WHERE activo = 1 "
                                             "ORDER BY nombre COLLATE NOCASE, id"));
    }, true);
}

// The trimmed text is the key of the kept result, so " ana " and "ana" share it. The limit is not
// part of that key, which is why a limited search goes straight to the read.
Filas Database::buscar_clientes(const QString& texto, std::optional<int> limite) {
    if (!limite) return _releer(clientes_vistos_, {texto.trimmed()}, [&] { return _leer_clientes(texto, limite); }, true);
    return _leer_clientes(texto, limite);
}

Filas Database::_leer_clientes(const QString& texto, std::optional<int> limite) {
    // Every client is tested: the searched columns come from their own index, then the rows found in
    // id order; they are sorted here (see orden.h). With a limit the index is walked in the listing's
    // order and the walk stops there.
    QVariantList parametros{texto.trimmed()};
    // ?2 appears in the statement only when there is a limit, so its value is added under the same
    // condition. ?1 is used three times but bound once.
    if (limite) parametros << *limite;
    Filas filas = conn.consultar(QStringLiteral("SELECT * FROM clientes WHERE id IN (SELECT id FROM clientes "
                                                "INDEXED BY idx_clientes_busqueda WHERE activo = 1 AND ("
                                                "contiene_plegado(nombre, ?1) OR contiene_plegado(telefono, ?1) "
                                                "OR contiene_plegado(correo, ?1))") +
                                     (limite ? QStringLiteral(" ORDER BY nombre COLLATE NOCASE, id LIMIT ?2)")
                                             : QStringLiteral(")")),
                                 parametros);
    // Needed with a limit too: the inner ORDER BY only picks which ids enter, and the outer SELECT
    // promises no order. If Zoe (1), Beto (2) and Ana (3) match with limit 2, ids 3 and 2 are
    // picked, may come back as Beto, Ana, and leave here as Ana, Beto.
    orden::por_texto_e_id(filas, QStringLiteral("nombre"), orden::Colacion::NOCASE);
    return filas;
}

// Has no activo condition, so a removed client is still returned; callers that need a current one
// must look at that column.
std::optional<Fila> Database::obtener_cliente(qint64 cliente_id) {
    return conn.consultar_uno(QStringLiteral("SELECT * FROM clientes WHERE id = ?"), {cliente_id});
}

// Looks for an active client with this same name and phone. SQL narrows by the exact phone, then
// both names are trimmed and compared through _clave_comparacion. With several matches the lowest
// id wins; with none the result is empty.
std::optional<Fila> Database::cliente_activo_igual(const QString& nombre, const QString& telefono) {
    const QString clave = database::_clave_comparacion(nombre.trimmed());
    for (const Fila& c : conn.consultar(QStringLiteral("SELECT * FROM clientes WHERE activo = 1 AND telefono = ? ORDER BY id"),
                                        {telefono.trimmed()}))
        if (database::_clave_comparacion(c.texto(QStringLiteral("nombre")).trimmed()) == clave) return c;
    return std::nullopt;
}

qint64 Database::agregar_cliente(const QString& nombre, const QString& telefono, const std::optional<QString>& correo,
                                 const std::optional<QString>& direccion, const OpcionesCliente& op) {
    const ClienteRevisado r = revisar_cliente(nombre, telefono, op.tiene_tarjeta, op.numero_tarjeta);
    revisar_textos_cliente(nombre, correo, direccion);
    // The new id is read inside the same write step as the INSERT, before another insert on this
    // connection could change it.
    return _escritura(op.commit, [&] {
        // Thirteen columns but twelve bound values, because activo is written as a literal 1. The
        // values go by position, so a new column must be added at the same place in both lists.
        conn.ejecutar(QStringLiteral("INSERT INTO clientes (nombre, telefono, correo, direccion, descuento, activo, "
                                     "tiene_tarjeta, numero_tarjeta, es_ejemplo, rfc, uso_cfdi, regimen_fiscal, "
                                     "codigo_postal_fiscal) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?)"),
                      {r.nombre, r.telefono, opcional(correo), opcional(direccion), op.descuento, op.tiene_tarjeta ? 1 : 0,
                       r.numero_tarjeta, op.es_ejemplo ? 1 : 0, vacio_a_nulo(op.rfc), vacio_a_nulo(op.uso_cfdi),
                       vacio_a_nulo(op.regimen_fiscal), vacio_a_nulo(op.codigo_postal_fiscal)});
        return conn.ultimo_id();
    });
}

// Writes the whole form, not just what changed: an option left at its default replaces the stored
// value. Only activo and es_ejemplo, among the columns agregar_cliente fills, stay as they were.
void Database::editar_cliente(qint64 cliente_id, const QString& nombre, const QString& telefono,
                              const std::optional<QString>& correo, const std::optional<QString>& direccion,
                              const OpcionesEditarCliente& op) {
    const ClienteRevisado r = revisar_cliente(nombre, telefono, op.tiene_tarjeta, op.numero_tarjeta);
    revisar_textos_cliente(nombre, correo, direccion);
    _escritura(op.commit, [&] {
        conn.ejecutar(QStringLiteral("UPDATE clientes SET nombre = ?, telefono = ?, correo = ?, direccion = ?, "
                                     "descuento = ?, tiene_tarjeta = ?, numero_tarjeta = ?, rfc = ?, uso_cfdi = ?, "
                                     "regimen_fiscal = ?, codigo_postal_fiscal = ? WHERE id = ?"),
                      {r.nombre, r.telefono, opcional(correo), opcional(direccion), op.descuento, op.tiene_tarjeta ? 1 : 0,
                       r.numero_tarjeta, vacio_a_nulo(op.rfc), vacio_a_nulo(op.uso_cfdi),
                       vacio_a_nulo(op.regimen_fiscal), vacio_a_nulo(op.codigo_postal_fiscal), cliente_id});
    });
}

// The client's pets are not touched: they remain active and keep showing this owner. Mark and
// audit entry share one transaction, so neither is stored without the other.
void Database::eliminar_cliente(qint64 cliente_id, const std::optional<QString>& empleado_usuario) {
    en_una_transaccion([&] {
        const QVariant nombre = conn.escalar(QStringLiteral("SELECT nombre FROM clientes WHERE id = ?"), {cliente_id});
        // The audit text needs a label even when no name is found: for id 42 it then reads 'id 42'
        // in place of the name.
        const QString etiqueta = nombre.isNull() ? QStringLiteral("id %1").arg(cliente_id) : nombre.toString();
        conn.ejecutar(QStringLiteral("UPDATE clientes SET activo = 0 WHERE id = ?"), {cliente_id});
        _registrar_auditoria(empleado_usuario, QStringLiteral("ELIMINAR_CLIENTE"), QStringLiteral("cliente"),
                             cliente_id, QStringLiteral("Eliminó al cliente '%1'").arg(etiqueta));
    });
}

// ---- pets ----

Filas Database::listar_mascotas() {
    return conn.consultar(SELECT_MASCOTA_CON_DUENIO +
                          QStringLiteral("WHERE m.activo = 1 ORDER BY m.nombre COLLATE NOCASE, m.id"));
}

Filas Database::mascotas_para_elegir() {
    // The empty key fits because the list takes no arguments: there is a single result to keep.
    return _releer(mascotas_a_elegir_, {}, [&] {
        return conn.consultar(QStringLiteral("SELECT m.id, m.nombre, m.especie, c.nombre AS duenio "
                                             "FROM mascotas m LEFT JOIN clientes c ON c.id = m.cliente_id "
                                             "WHERE m.activo = 1 ORDER BY m.nombre COLLATE NOCASE, m.id"));
    }, true);
}

Filas Database::buscar_mascotas(const QString& texto, std::optional<int> limite) {
    // The pets' searched columns come from their own index, the owners are joined to the pets found
    // only, and the rows are sorted here (see orden.h). Without a limit the owner's name is matched once
    // over the clients, not looked up for every pet.
    const QString limpio = texto.trimmed();
    if (!limite) {
        return _releer(mascotas_vistas_, {limpio}, [&] {
            // Owners are matched without asking whether they are active, and the limited search
            // below does the same. Adding that condition in one place alone would make the two
            // searches find different pets.
            Filas filas = conn.consultar(
                SELECT_MASCOTA_CON_DUENIO +
                    QStringLiteral("WHERE m.id IN (SELECT id FROM mascotas INDEXED BY idx_mascotas_busqueda WHERE activo = 1 "
                                   "AND (contiene_plegado(nombre, ?1) OR cliente_id IN (SELECT id FROM clientes INDEXED BY "
                                   "idx_clientes_busqueda WHERE contiene_plegado(nombre, ?1)) OR contiene_plegado(especie, ?1) "
                                   "OR contiene_plegado(raza, ?1) OR contiene_plegado(microchip, ?1)))"),
                {limpio});
            orden::por_texto_e_id(filas, QStringLiteral("nombre"), orden::Colacion::NOCASE);
            return filas;
        }, true);
    }
    // With a limit the pets are walked in the listing's order and the walk stops there. Looking up each
    // walked pet's owner cost more than the rest of the walk, so while few owners match, the first pets
    // found by their own columns and the first pets of those owners are taken apart, and the first of
    // both kept. Many matching owners mean the matches come soon: then the owner is looked up per pet.
    // Species, breeds and microchips repeat or are few: tested once each here, a column none of whose
    // values matches is not tested on each pet.
    const ValoresDeMascotas& valores = _valores_de_mascotas();
    // A column with no kept list has too many values to test here, so it counts as a possible
    // match. False therefore means that no stored value of that column contains the text.
    const auto puede_coincidir = [&](const std::optional<QVariantList>& v) { return !v || _alguno_coincide(*v, limpio); };
    const bool por_especie = puede_coincidir(valores.especies);
    const bool por_raza = puede_coincidir(valores.razas);
    const bool por_microchip = puede_coincidir(valores.microchips);
    QString propias = QStringLiteral("contiene_plegado(nombre, ?1)");
    if (por_especie) propias += QStringLiteral(" OR contiene_plegado(especie, ?1)");
    if (por_raza) propias += QStringLiteral(" OR contiene_plegado(raza, ?1)");
    // Asking for NULL first lets pets without a microchip skip the function call.
    if (por_microchip) propias += QStringLiteral(" OR (microchip IS NOT NULL AND contiene_plegado(microchip, ?1))");
    // Both sources below are asked for 501 owners, one more than the threshold. That is enough to
    // tell "more than 500" without finding them all: 500 ids still take the split search, 501 take
    // the lookup per pet.
    constexpr int POCOS_DUENIOS = 500;
    QStringList ids;
    // The owner names are in memory only when they were read under a valid seal; otherwise the
    // clients table is asked, with the same matching rule.
    if (valores.duenios) {
        for (const qint64 id : valores.duenios->que_contienen(limpio, POCOS_DUENIOS + 1)) ids << QString::number(id);
    } else {
        for (const Fila& f : conn.consultar(QStringLiteral("SELECT id FROM clientes INDEXED BY idx_clientes_busqueda "
                                                           "WHERE contiene_plegado(nombre, ?1) LIMIT ?2"),
                                            {limpio, POCOS_DUENIOS + 1}))
            ids << QString::number(f.entero(QStringLiteral("id")));
    }
    // Shared by the parts below, each of which takes up to ?2 pets of its own. The column names
    // are bare because it is placed inside selects that read mascotas alone.
    const QString en_orden = QStringLiteral(" ORDER BY nombre COLLATE NOCASE, id LIMIT ?2");
    Filas filas;
    if (ids.size() <= POCOS_DUENIOS) {
        QString antes;
        QString suyas;
        if (!por_especie && !por_raza && !por_microchip) {
            // Only the name can match, and a name is shared by a whole run of the index: the first
            // distinct names are visited one seek each (each tested once) and only the pets of
            // those that match are read; names past them are tested on each pet.
            constexpr int NOMBRES_VISITADOS = 200;
            // Each step seeks the first name greater than the last one under NOCASE, so a run of
            // equal names costs one visit. With Boby, Luna, LUNA and Max it visits Boby, one
            // spelling of Luna, Max, then NULL, which ends the recursion; otherwise it ends at k =
            // 200.
            antes = QStringLiteral(
                        "WITH RECURSIVE nombres(n, k) AS (SELECT (SELECT nombre FROM mascotas INDEXED BY "
                        "idx_mascotas_busqueda ORDER BY nombre COLLATE NOCASE LIMIT 1), 1 UNION ALL SELECT (SELECT "
                        "nombre FROM mascotas INDEXED BY idx_mascotas_busqueda WHERE nombre COLLATE NOCASE > nombres.n "
                        "ORDER BY nombre COLLATE NOCASE LIMIT 1), k + 1 FROM nombres WHERE n IS NOT NULL AND k < %1) ")
                        .arg(NOMBRES_VISITADOS);
            // The first part takes pets whose name is among the visited ones that match, the
            // second those with names after the 200th. With fewer names than that, the lookup of k
            // = 200 gives NULL, the comparison is never true and the second part is empty. Each
            // part sits in its own subselect because SQLite does not allow ORDER BY or LIMIT on a
            // member before UNION.
            suyas = QStringLiteral("SELECT id FROM (SELECT id FROM mascotas INDEXED BY idx_mascotas_busqueda WHERE "
                                     "activo = 1 AND nombre COLLATE NOCASE IN (SELECT n FROM nombres "
                                     "WHERE contiene_plegado(n, ?1))") +
                      en_orden +
                      QStringLiteral(") UNION SELECT id FROM (SELECT id FROM mascotas INDEXED BY idx_mascotas_busqueda "
                                     "WHERE activo = 1 AND nombre COLLATE NOCASE > (SELECT n FROM nombres WHERE k = %1) "
                                     "AND contiene_plegado(nombre, ?1)")
                          .arg(NOMBRES_VISITADOS) +
                      en_orden + QStringLiteral(")");
        } else {
            // The parentheses around propias matter: AND binds tighter than OR, so without them an
            // inactive pet could enter through its species, breed or microchip.
            suyas = QStringLiteral("SELECT id FROM (SELECT id FROM mascotas INDEXED BY idx_mascotas_busqueda "
                                     "WHERE activo = 1 AND (") +
                      propias + QStringLiteral(")") + en_orden + QStringLiteral(")");
        }
        // No owner matched (the usual case): no part for their pets (an empty one still cost ~0.5 ms).
        QVariantList parametros{limpio, *limite};
        if (!ids.isEmpty()) {
            // UNION also drops the repeated id of a pet found both by its own columns and by its
            // owner.
            suyas += QStringLiteral(" UNION SELECT id FROM (SELECT id FROM mascotas WHERE activo = 1 AND cliente_id IN "
                                    "(SELECT value FROM json_each(?3))") +
                     en_orden + QStringLiteral(")");
            // The ids travel as one JSON text, so owners 4 and 9 become "[4,9]" and the statement
            // keeps the same shape for any number of them. It is bound only here, since ?3 exists
            // only when this part was added.
            parametros << QStringLiteral("[%1]").arg(ids.join(QLatin1Char(',')));
        }
        // antes holds the WITH clause or nothing; it has to come before the main SELECT.
        filas = conn.consultar(antes + SELECT_MASCOTA_CON_DUENIO + QStringLiteral("WHERE m.id IN (") + suyas +
                                   QStringLiteral(")"),
                               parametros);
    } else {
        filas = conn.consultar(
            SELECT_MASCOTA_CON_DUENIO +
                QStringLiteral("WHERE m.id IN (SELECT id FROM mascotas INDEXED BY idx_mascotas_busqueda WHERE activo = 1 "
                               "AND (") +
                propias +
                QStringLiteral(" OR EXISTS (SELECT 1 FROM clientes c WHERE c.id = mascotas.cliente_id "
                               "AND contiene_plegado(c.nombre, ?1)))") +
                en_orden + QStringLiteral(")"),
            {limpio, *limite});
    }
    // Up to three parts may each have given a full limit: with 20, as many as 60 pets arrive. The
    // first 20 overall are surely among the first 20 of each part, so sorting and then cutting
    // gives the right ones. Cutting first would not.
    orden::por_texto_e_id(filas, QStringLiteral("nombre"), orden::Colacion::NOCASE);
    // SQLite reads a negative LIMIT as no limit, so in that case nothing is cut here either.
    if (*limite >= 0 && filas.size() > *limite) filas = filas.mid(0, *limite);
    return filas;
}

// Returns a reference to the member, which a later call may refill, so the result should not be
// held beyond the search that asked for it.
const Database::ValoresDeMascotas& Database::_valores_de_mascotas() {
    // Few enough to test in one statement; a column with more is tested on each pet as before.
    constexpr int MUCHOS_VALORES = 200;
    // A sale writes no pet (see cuentas_de_la_barra): its rows leave these values standing.
    const SelloDeLectura sello = _sello_de_lectura(true);
    // The kept values are reused only if they were read under a valid seal and both of its figures
    // still equal the current ones.
    auto& v = valores_de_mascotas_;
    // Values kept from outside a transaction still hold inside one that has written nothing.
    if (v.sello.valido && v.sello.version == sello.version && v.sello.propios == sello.propios) return v;
    // Reads one value more than allowed, so 201 rows mean too many and give nullopt. That differs
    // from an empty list, which says the column has no values and cannot match. The column name is
    // pasted into the SQL, so pass only fixed names, as the three calls below do.
    const auto distintos = [&](const QString& columna) -> std::optional<QVariantList> {
        QVariantList r;
        for (const Fila& f : conn.consultar(
                 QStringLiteral("SELECT DISTINCT %1 AS v FROM mascotas WHERE %1 IS NOT NULL LIMIT ?").arg(columna),
                 {MUCHOS_VALORES + 1}))
            r << f.valor(QStringLiteral("v"));
        if (r.size() > MUCHOS_VALORES) return std::nullopt;
        return r;
    };
    v.especies = distintos(QStringLiteral("especie"));
    v.razas = distintos(QStringLiteral("raza"));
    v.microchips = distintos(QStringLiteral("microchip"));
    // Cleared before the seal is looked at, so that owner names from an earlier read do not
    // survive a refill that skips them.
    v.duenios.reset();
    if (sello.valido) {
        // Removed clients are included, as in the SQL searches, so that their pets are found by
        // owner whichever way is taken.
        NombresEnMemoria duenios;
        // The raw text, as the engine's function reads a value (a number as its text, a NULL as no match).
        conn.recorrer(QStringLiteral("SELECT id, nombre FROM clientes INDEXED BY idx_clientes_busqueda"), {},
                      [&](const FilaCruda& f) {
                          if (f.tipo(1) != FilaCruda::Tipo::Nulo) duenios.agregar(f.entero(0), f.texto(1));
                      });
        v.duenios = std::move(duenios);
    }
    // Reads move neither figure: what was seen now is what the next search compares with. Values read
    // inside this connection's own transaction serve this search only (the seal says so).
    v.sello = sello;
    return v;
}

// Tests a whole list in one statement with the same SQL function the searches use, so both agree
// on what matches. The caller's lists hold at most 200 values, which bounds the number of
// parameters.
bool Database::_alguno_coincide(const QVariantList& valores, const QString& texto) {
    // An empty list must leave here: the statement always names ?2, and there would be no value
    // for it.
    if (valores.isEmpty()) return false;
    QString sql = QStringLiteral("SELECT EXISTS (SELECT 1 FROM (VALUES (?2)");
    // ?1 is the text, so the values start at ?2. Three values give (?2), (?3), (?4): the loop
    // begins at i = 1 and writes i + 2. column1 is the name SQLite gives to the column of a VALUES
    // list.
    for (qsizetype i = 1; i < valores.size(); ++i) sql += QStringLiteral(", (?%1)").arg(i + 2);
    sql += QStringLiteral(") WHERE contiene_plegado(column1, ?1))");
    return conn.escalar(sql, QVariantList{texto} + valores).toLongLong() != 0;
}

// Finds removed pets too, since only the id is compared.
std::optional<Fila> Database::obtener_mascota(qint64 mascota_id) {
    return conn.consultar_uno(SELECT_MASCOTA_CON_DUENIO + QStringLiteral("WHERE m.id = ?"), {mascota_id});
}

// The bound flag does the choosing: with 1 the parenthesis is true for each pet of the client,
// with 0 only activo = 1 can make it true.
Filas Database::mascotas_de_cliente(qint64 cliente_id, bool incluir_inactivas) {
    return conn.consultar(QStringLiteral("SELECT * FROM mascotas WHERE cliente_id = ? AND (activo = 1 OR ?) "
                                         "ORDER BY nombre COLLATE NOCASE, id"),
                          {cliente_id, incluir_inactivas ? 1 : 0});
}

// Checks what a pet needs before it is written and returns the weight as _peso_valido gives it.
// When it returns, cliente_id holds a value, which is why agregar_mascota and editar_mascota can
// dereference it.
std::optional<double> Database::_validar_mascota(const QString& nombre, const QString& especie,
                                                 std::optional<qint64> cliente_id, const QVariant& peso_kg) {
    if (nombre.trimmed().isEmpty()) throw ErrorValidacion(QStringLiteral("El nombre de la mascota es obligatorio."));
    if (especie.trimmed().isEmpty()) throw ErrorValidacion(QStringLiteral("La especie es obligatoria."));
    // Zero is treated as no owner chosen, the same as no value.
    if (!cliente_id || *cliente_id == 0) throw ErrorValidacion(QStringLiteral("La mascota tiene que tener dueño."));
    // Only the existence of the client row is asked, not activo, so a pet whose owner was removed
    // can still be edited or weighed.
    if (conn.escalar(QStringLiteral("SELECT 1 FROM clientes WHERE id = ?"), {*cliente_id}).isNull())
        throw ErrorValidacion(QStringLiteral("El dueño que se indicó no existe."));
    return _peso_valido(peso_kg);
}

qint64 Database::agregar_mascota(std::optional<qint64> cliente_id, const QString& nombre, const QString& especie,
                                 const OpcionesMascota& op) {
    const std::optional<double> peso = _validar_mascota(nombre, especie, cliente_id, op.peso_kg);
    revisar_textos_mascota(nombre, especie, op);
    return _escritura(op.commit, [&] {
        // Fourteen columns and thirteen bound values, since activo is a literal 1; the order of
        // both lists must stay equal.
        conn.ejecutar(QStringLiteral("INSERT INTO mascotas (cliente_id, nombre, especie, raza, sexo, fecha_nacimiento, "
                                     "color_senas, peso_kg, esterilizado, microchip, alergias, notas, activo, "
                                     "es_ejemplo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?)"),
                      {*cliente_id, nombre.trimmed(), especie.trimmed(), recortado_o_nulo(op.raza), recortado_o_nulo(op.sexo),
                       recortado_o_nulo(op.fecha_nacimiento), recortado_o_nulo(op.color_senas), opcional(peso),
                       op.esterilizado ? 1 : 0, recortado_o_nulo(op.microchip), recortado_o_nulo(op.alergias),
                       recortado_o_nulo(op.notas), op.es_ejemplo ? 1 : 0});
        return conn.ultimo_id();
    });
}

void Database::editar_mascota(qint64 mascota_id, std::optional<qint64> cliente_id, const QString& nombre,
                              const QString& especie, const OpcionesEditarMascota& op) {
    const std::optional<double> peso = _validar_mascota(nombre, especie, cliente_id, op.peso_kg);
    revisar_textos_mascota(nombre, especie, op);
    // As with clients, the full form replaces the row, so callers must fill in the options they
    // want to keep. activo and es_ejemplo are left alone.
    _escritura(op.commit, [&] {
        conn.ejecutar(QStringLiteral("UPDATE mascotas SET cliente_id = ?, nombre = ?, especie = ?, raza = ?, sexo = ?, "
                                     "fecha_nacimiento = ?, color_senas = ?, peso_kg = ?, esterilizado = ?, "
                                     "microchip = ?, alergias = ?, notas = ? WHERE id = ?"),
                      {*cliente_id, nombre.trimmed(), especie.trimmed(), recortado_o_nulo(op.raza), recortado_o_nulo(op.sexo),
                       recortado_o_nulo(op.fecha_nacimiento), recortado_o_nulo(op.color_senas), opcional(peso),
                       op.esterilizado ? 1 : 0, recortado_o_nulo(op.microchip), recortado_o_nulo(op.alergias),
                       recortado_o_nulo(op.notas), mascota_id});
    });
}

void Database::eliminar_mascota(qint64 mascota_id, const std::optional<QString>& empleado_usuario) {
    en_una_transaccion([&] {
        // The name is read inside the transaction that marks the pet, so the audit entry carries
        // the name the row had at that moment.
        const QVariant nombre = conn.escalar(QStringLiteral("SELECT nombre FROM mascotas WHERE id = ?"), {mascota_id});
        const QString etiqueta = nombre.isNull() ? QStringLiteral("id %1").arg(mascota_id) : nombre.toString();
        conn.ejecutar(QStringLiteral("UPDATE mascotas SET activo = 0 WHERE id = ?"), {mascota_id});
        _registrar_auditoria(empleado_usuario, QStringLiteral("ELIMINAR_MASCOTA"), QStringLiteral("mascota"),
                             mascota_id, QStringLiteral("Eliminó a la mascota '%1'").arg(etiqueta));
    });
}

void Database::actualizar_peso_mascota(qint64 mascota_id, const QVariant& peso_kg) {
    const QVariant duenio = conn.escalar(QStringLiteral("SELECT cliente_id FROM mascotas WHERE id = ?"), {mascota_id});
    if (duenio.isNull()) throw ErrorValidacion(QStringLiteral("Esa mascota no existe."));
    // Borrows the checks used for adding and editing so that the weight follows the same rule. The
    // two "-" only get past the required name and species and are not stored; the owner is the
    // pet's own.
    const std::optional<double> peso =
        _validar_mascota(QStringLiteral("-"), QStringLiteral("-"), duenio.toLongLong(), peso_kg);
    en_una_transaccion([&] {
        conn.ejecutar(QStringLiteral("UPDATE mascotas SET peso_kg = ? WHERE id = ?"), {opcional(peso), mascota_id});
    });
}

// Lists the sales tied to the pet, newest first, with the id deciding between equal dates. Each
// sale's product names are joined into one text, such as "Baño, Correa". group_concat gives NULL
// for a sale without lines, and COALESCE turns that into an empty text. The pet's activo is not
// asked, so a removed pet keeps its history.
Filas Database::historial_de_mascota(qint64 mascota_id) {
    return conn.consultar(QStringLiteral("SELECT v.id, v.fecha, v.total, v.metodo_pago, "
                                         "COALESCE((SELECT group_concat(d.nombre_producto, ', ') FROM venta_detalle d "
                                         "WHERE d.venta_id = v.id), '') AS conceptos "
                                         "FROM ventas v WHERE v.mascota_id = ? ORDER BY v.fecha DESC, v.id DESC"),
                          {mascota_id});
}
