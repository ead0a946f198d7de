/*
 * Answers a phone that works offline: it builds a snapshot of the business data to download and
 * applies the inbox of operations the phone sends back. For the snapshot, leer_foto fills a Foto
 * with each member's canonical text, whose SHA-256 is the fingerprint; a request that already
 * names that fingerprint gets a short "no changes" answer. For the inbox, aplicar_bandeja takes
 * the operations in order, and each runs inside a savepoint of a Lote, where its uuid is looked up
 * in a ledger before an applier does the work. Appliers write with commit = false, so their
 * changes and the ledger row stand or fall together. A refusal is thrown, undone to the savepoint
 * and then recorded by itself.
 */
#include "services/movil.h"

#include "documents/ticket.h"
#include "services/servidor_movil.h"
#include "store/catalogo_comun.h"
#include "store/database.h"
#include "store/errores.h"
#include "store/reloj.h"
#include "store/utilidades.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <functional>
#include <limits>

using nlohmann::json;

namespace movil {

// Sent to the phone in the snapshot and checked again by venta, which refuses a sale paid in a way
// not listed here.
const QStringList METODOS_DE_PAGO = {QStringLiteral("Efectivo"), QStringLiteral("Tarjeta"),
                                     QStringLiteral("Transferencia")};
// The name a sale is stored under when neither the phone nor the linked client record gives one.
// The phone receives it in the snapshot too.
const QString CLIENTE_SIN_FICHA = QStringLiteral("Cliente Mostrador");
// The snapshot announces these names to the phone, so they have to match the keys of
// aplicadores(): one announced here without an applier there would come back as invalida.
const QStringList OPERACIONES_QUE_ACEPTA = {
    QStringLiteral("cliente_nuevo"), QStringLiteral("cliente_modificado"), QStringLiteral("mascota_nueva"),
    QStringLiteral("mascota_modificada"), QStringLiteral("cita_nueva"), QStringLiteral("cita_movida"),
    QStringLiteral("cita_estado"), QStringLiteral("venta"), QStringLiteral("producto_nuevo"),
    QStringLiteral("producto_entrada")};
// The kinds of line a sale may hold. Only producto and servicio are looked up in the store; the
// other two are charged by name, quantity and price alone.
const QStringList TIPOS_DE_RENGLON = {QStringLiteral("producto"), QStringLiteral("servicio"),
                                      QStringLiteral("consulta"), QStringLiteral("traslado")};
// The phone cannot mark an appointment as attended through cita_estado; that state is set by venta
// when a sale is linked to the appointment.
const QStringList ESTADOS_DESDE_EL_TELEFONO = {QStringLiteral("Cancelada"), QStringLiteral("No asistió")};

// The result codes go both into the ledger and back to the phone. resolver treats this one and
// con_aviso as "the record exists"; the others leave nothing to refer to.
const QString APLICADA = QStringLiteral("aplicada");
const QString CON_AVISO = QStringLiteral("con_aviso");
const QString RECHAZADA = QStringLiteral("rechazada");
const QString INVALIDA = QStringLiteral("invalida");
// Given back without a ledger row, so the same uuid is tried afresh the next time it arrives. The
// other results are final once written in the ledger.
const QString EN_ESPERA = QStringLiteral("en_espera");
const QString MENSAJE_SIN_TURNO = QStringLiteral(
    "No hay turno de caja abierto en la computadora: la venta espera en el teléfono y entra en cuanto abran la caja.");
const QString MENSAJE_NO_ES_BANDEJA = QStringLiteral("Lo que llegó no es una bandeja de la app Tazumi.");

namespace {

// ---------------------------------------------------------------- small conversions

std::string s(const QString& t) { return t.toStdString(); }
QString q(const std::string& t) { return QString::fromStdString(t); }

// The first `n` characters (code points, so a surrogate pair is never split).
QString cortar(const QString& texto, int n) {
    // Counts characters while i counts UTF-16 units. With n = 2 and a text of "a", an emoji and
    // "b", i passes 0, then 1 and 2 as one pair, and the cut falls at 3: the "a" and the whole
    // emoji remain.
    int vistos = 0;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        if (vistos == n) return texto.left(i);
        if (texto.at(i).isHighSurrogate() && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate()) ++i;
        ++vistos;
    }
    // Reached when the text has n characters or fewer, so it is returned unchanged.
    return texto;
}

// Length in code points, the same unit cortar uses, so a character outside the basic plane counts
// once and not twice in the limits on a uuid.
int largo(const QString& texto) { return int(texto.toUcs4().size()); }

// Turns a description such as "el precio" into the start of a sentence, "El precio". The callers
// keep descriptions in lower case because the same text also goes in the middle of messages like
// "Falta el precio."
QString capitalizada(const QString& descripcion) {
    if (descripcion.isEmpty()) return descripcion;
    return descripcion.left(1).toUpper() + descripcion.mid(1);
}

// A stored value as JSON: NULL as null, integers and reals kept apart.
json de_variante(const QVariant& v) {
    // Tested before the type, because a null QVariant can still carry a type and would otherwise
    // become 0 or an empty text. fusionar needs null to reach it as null.
    if (v.isNull() || !v.isValid()) return nullptr;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        return v.toLongLong();
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::Bool:
        return v.toBool();
    // Whatever is not a number or a boolean travels as its text.
    default:
        return s(v.toString());
    }
}


// ---------------------------------------------------------------- snapshot

bool verdadero(const json& v) {
    // Reads a setting whose JSON type may vary: zero, null and the empty text are false. A text
    // such as "0" is true because it is not empty.
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_null()) return false;
    if (v.is_string()) return !v.get_ref<const std::string&>().empty();
    // An array or an object counts as true even when it is empty.
    return true;
}

// Gathers what the ticket settings say about a receipt: the logo and the active extra lines, split
// into those placed "arriba" and the rest, which go to "final". Each group keeps the order the
// settings give.
json comprobante(Database& db, const std::optional<QString>& ruta_logo) {
    const json config = db.get_ticket_config();
    json arriba = json::array(), final_ = json::array();
    for (const auto& linea : ticket::campos_extra_activos(config.value("campos_extra", json())))
        (linea.posicion == QStringLiteral("arriba") ? arriba : final_).push_back(s(linea.texto));
    // A configuration that has no mostrar_logo shows the logo.
    const bool mostrar_logo = verdadero(config.value("mostrar_logo", json(true)));
    // The logo member is present in either case, as an empty text when it is hidden or could not
    // be read, so the shape of the object does not change.
    return json{{"logo", mostrar_logo ? s(_logo_en_base64(ruta_logo)) : std::string()},
                {"arriba", std::move(arriba)},
                {"final", std::move(final_)}};
}

// Keeps the order of the texts. Order is part of the canonical text, so the same texts in another
// order give another fingerprint.
json lista_de_textos(const QStringList& textos) {
    json lista = json::array();
    for (const auto& t : textos) lista.push_back(s(t));
    return lista;
}

}  // namespace

namespace {

// What tells one logo file from another: its path and modification time; empty when there is none.
QString clave_del_logo(const std::optional<QString>& ruta) {
    // An empty key stands for "no logo": no path given, an empty path or a file that does not
    // exist. _logo_en_base64 then returns at once without touching its cache.
    if (!ruta || ruta->isEmpty()) return {};
    const QFileInfo info(*ruta);
    if (!info.exists()) return {};
    // The modification time is in milliseconds, so a picture replaced under the same path gets a
    // new key. huella_vigente uses the same key, which is how a new logo also brings a new
    // fingerprint.
    return *ruta + QLatin1Char('\n') + QString::number(info.lastModified().toMSecsSinceEpoch());
}

}  // namespace

// Gives the logo as base64 of a PNG that fits in a square of LADO_LOGO, or an empty text when
// there is no readable picture. The last result is kept per thread, since reading, scaling and
// compressing for each snapshot would be wasted work.
QString _logo_en_base64(const std::optional<QString>& ruta) {
    const QString clave = clave_del_logo(ruta);
    if (clave.isEmpty()) return {};
    // One entry for each thread, so no lock is needed. A different path or modification time
    // replaces it.
    thread_local QString cache_clave;
    thread_local QString cache_valor;
    if (!cache_clave.isEmpty() && cache_clave == clave) return cache_valor;
    QString resultado;
    QImage imagen;
    // If the load fails, resultado stays empty and is still stored below under this key.
    if (imagen.load(*ruta)) {
        // One format with an alpha channel whatever the source had, so transparency survives the
        // scaling and the PNG.
        imagen = imagen.convertToFormat(QImage::Format_RGBA8888);
        // Only shrinks: a picture that already fits keeps its size. With the ratio kept, the
        // longer side becomes LADO_LOGO; one of twice that width and exactly that height ends up
        // LADO_LOGO wide and half as high.
        if (imagen.width() > LADO_LOGO || imagen.height() > LADO_LOGO)
            imagen = imagen.scaled(LADO_LOGO, LADO_LOGO, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter escritor(&buffer, "png");
        escritor.setQuality(0);  // Qt maps PNG quality 0 to the strongest compression
        // The null check covers a conversion or scaling that failed, for instance for lack of
        // memory.
        if (!imagen.isNull() && escritor.write(imagen)) resultado = QString::fromLatin1(png.toBase64());
    }
    // A broken file is cached too, so it is not read again until it changes.
    cache_clave = clave;
    // Key and value are replaced together; the value is only returned for the key it was made
    // from.
    cache_valor = resultado;
    return resultado;
}

// Fingerprint of a snapshot held as JSON. huella is left out because a hash cannot contain itself,
// and generada because it changes with the clock while the data stays the same. The list of
// excluded members must stay equal to the one in Foto::huella.
QString huella(const json& datos) {
    const std::string canonico = servidor_movil::_canonico_sin(datos, {"huella", "generada"});
    unsigned char resumen[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(canonico.data()), canonico.size(), resumen);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(resumen), SHA256_DIGEST_LENGTH).toHex());
}

namespace {

// Writes a SHA-256 digest as 64 lower-case hexadecimal digits. It reads exactly
// SHA256_DIGEST_LENGTH bytes, so the buffer must hold that many.
std::string en_hex(const unsigned char* resumen) {
    static const char* const hex = "0123456789abcdef";
    std::string r(2 * SHA256_DIGEST_LENGTH, '0');
    for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
        // The high half of the byte goes first: 0xa7 gives index 10, "a", and then index 7, "7".
        r[size_t(2 * i)] = hex[resumen[i] >> 4];
        r[size_t(2 * i + 1)] = hex[resumen[i] & 0xf];
    }
    return r;
}

// Appends an empty object and hands it back to be filled in place, without copying the finished
// record. The reference is good only until the next append, which may move the array's elements.
json& nuevo_registro(json& lista) { return lista.emplace_back(json::value_t::object); }

// An empty array with room for n records, so that appending them does not reallocate. The room is
// asked of the underlying vector, as the json type has no reserve of its own.
json lista_reservada(qsizetype n) {
    json lista = json::array();
    lista.get_ref<json::array_t&>().reserve(size_t(n));
    return lista;
}

// How a stored column becomes a record's value: NULL as "" for texts and 0 for whole numbers, except
// where the phone gets null.
enum class Clase { Texto, Entero, EnteroONulo, Real, RealONulo, Bandera };

// Ties one member of a phone record to one column of the row. The two names can differ: the
// phone's precio is read from precio_venta.
struct Campo {
    std::string clave;
    const char* columna;
    Clase clase;
    // What the canonical text has before the value: `{"clave":` for the first field, `,"clave":` after.
    std::string antes = {};
};

// The fields of a listed record in key order, the canonical JSON's order, so each record's canonical
// text is written straight from its row.
std::vector<Campo> en_orden(std::vector<Campo> campos) {
    // Byte order of the keys is also the order in which a json object keeps its members, and
    // poner_al_final relies on it. For clients it gives correo, direccion, id, nombre, telefono,
    // so the first prefix is {"correo": and the second ,"direccion": with its comma.
    std::sort(campos.begin(), campos.end(), [](const Campo& a, const Campo& b) { return a.clave < b.clave; });
    for (size_t i = 0; i < campos.size(); ++i) {
        campos[i].antes.assign(1, i == 0 ? '{' : ',');
        servidor_movil::_anadir_texto(campos[i].clave, campos[i].antes);
        campos[i].antes += ':';
    }
    return campos;
}

// A record's member, its key coming after every key it already holds (the fields go in key order).
template <class V>
void poner_al_final(json* o, const std::string& clave, V&& valor) {
    // With the members arriving in key order, the hint at the end is right and the insertion needs
    // no search through the map. An out-of-order key would still land in its place, only more
    // slowly.
    auto& miembros = o->get_ref<json::object_t&>();
    miembros.emplace_hint(miembros.end(), clave, std::forward<V>(valor));
}

// Sorted and given its prefixes once, on first use. A reference to the same static vector must be
// returned, because EscritorDeLista uses the vector's address to remember the size of each list.
const std::vector<Campo>& campos_de_clientes() {
    static const std::vector<Campo> c = en_orden({{"id", "id", Clase::Entero},
                                                  {"nombre", "nombre", Clase::Texto},
                                                  {"telefono", "telefono", Clase::Texto},
                                                  {"correo", "correo", Clase::Texto},
                                                  {"direccion", "direccion", Clase::Texto}});
    return c;
}

// An unknown weight reaches the phone as null, not as 0, which would read as a measured weight.
// duenio is the owner's name, which is why the saved copy of this list also depends on the clients
// table.
const std::vector<Campo>& campos_de_mascotas() {
    static const std::vector<Campo> c = en_orden({{"id", "id", Clase::Entero},
                                                  {"cliente_id", "cliente_id", Clase::Entero},
                                                  {"duenio", "duenio", Clase::Texto},
                                                  {"nombre", "nombre", Clase::Texto},
                                                  {"especie", "especie", Clase::Texto},
                                                  {"raza", "raza", Clase::Texto},
                                                  {"sexo", "sexo", Clase::Texto},
                                                  {"fecha_nacimiento", "fecha_nacimiento", Clase::Texto},
                                                  {"color_senas", "color_senas", Clase::Texto},
                                                  {"peso_kg", "peso_kg", Clase::RealONulo},
                                                  {"esterilizado", "esterilizado", Clase::Bandera},
                                                  {"microchip", "microchip", Clase::Texto},
                                                  {"alergias", "alergias", Clase::Texto},
                                                  {"notas", "notas", Clase::Texto}});
    return c;
}

// cliente_id and mascota_id may be null, for an appointment made without a client or pet record;
// the name and phone held in the appointment itself are sent as well. Three members are renamed on
// the way: servicio, atiende and duracion.
const std::vector<Campo>& campos_de_citas() {
    static const std::vector<Campo> c = en_orden({{"id", "id", Clase::Entero},
                                                  {"cliente_id", "cliente_id", Clase::EnteroONulo},
                                                  {"nombre_cliente", "nombre_cliente", Clase::Texto},
                                                  {"telefono", "telefono", Clase::Texto},
                                                  {"mascota_id", "mascota_id", Clase::EnteroONulo},
                                                  {"mascota", "mascota", Clase::Texto},
                                                  {"servicio_id", "servicio_id", Clase::Entero},
                                                  {"servicio", "nombre_servicio", Clase::Texto},
                                                  {"atiende", "empleado_atendio", Clase::Texto},
                                                  {"fecha", "fecha", Clase::Texto},
                                                  {"hora", "hora", Clase::Texto},
                                                  {"duracion", "duracion_minutos", Clase::Entero},
                                                  {"estado", "estado", Clase::Texto},
                                                  {"notas", "notas", Clase::Texto}});
    return c;
}

// Carries the selling price but not the cost. The three flags leave as JSON booleans although the
// columns hold numbers.
const std::vector<Campo>& campos_de_productos() {
    static const std::vector<Campo> c = en_orden({{"id", "id", Clase::Entero},
                                                  {"codigo", "codigo", Clase::Texto},
                                                  {"nombre", "nombre", Clase::Texto},
                                                  {"categoria", "categoria", Clase::Texto},
                                                  {"precio", "precio_venta", Clase::Real},
                                                  {"stock", "stock", Clase::Entero},
                                                  {"stock_minimo", "stock_minimo", Clase::Entero},
                                                  {"controla_stock", "controla_stock", Clase::Bandera},
                                                  {"alerta_stock", "alerta_stock", Clase::Bandera},
                                                  {"es_controlado", "es_controlado", Clase::Bandera},
                                                  {"vence", "fecha_vencimiento", Clase::Texto}});
    return c;
}

// One stored value written into a record's canonical text, and into its JSON when asked for, with the
// conversions a Fila's QVariant makes (a number in a text column, a text in a number column).
void escribir_valor(const FilaCruda& f, int col, Clase clase, const std::string& clave, json* o, std::string& canonico) {
    using Tipo = FilaCruda::Tipo;
    // The type stored in this very row decides the path, not the column's declared type. Both
    // outputs are written from one converted value, so the JSON and the text that is hashed cannot
    // disagree.
    const Tipo tipo = f.tipo(col);
    switch (clase) {
    case Clase::Texto: {
        // The quick path: text that can be used byte for byte is written straight from the row,
        // with no trip through QString. The JSON, when wanted, gets its own copy.
        if (tipo == Tipo::Texto) {
            const std::string_view t = f.texto(col);
            if (utilidades::utf8_tal_cual(t)) {
                servidor_movil::_anadir_texto(t, canonico);
                if (o) poner_al_final(o, clave, std::string(t));
                return;
            }
        }
        // The general path, for NULL, for a number in a text column and for text that cannot be
        // taken as it is. Going through QString gives the same value a Fila would.
        std::string t = tipo == Tipo::Nulo ? std::string() : f.valor(col).toString().toStdString();
        servidor_movil::_anadir_texto(t, canonico);
        if (o) poner_al_final(o, clave, std::move(t));
        return;
    }
    case Clase::Entero:
    case Clase::EnteroONulo: {
        // Leaves the switch for the null written at its end. A plain Entero goes on instead, and
        // its NULL turns into 0.
        if (clase == Clase::EnteroONulo && tipo == Tipo::Nulo) break;
        const qint64 n = tipo == Tipo::Entero ? f.entero(col) : f.valor(col).toLongLong();
        canonico += std::to_string(n);
        if (o) poner_al_final(o, clave, n);
        return;
    }
    case Clase::Real:
    case Clase::RealONulo: {
        if (clase == Clase::RealONulo && tipo == Tipo::Nulo) break;
        // A whole number stored in a real column, say 12, is turned into the double 12.0, so the
        // member has one type whichever way the value was stored.
        const double d = tipo == Tipo::Real     ? f.real(col)
                         : tipo == Tipo::Entero ? double(f.entero(col))
                                                : f.valor(col).toDouble();
        servidor_movil::_anadir_canonico(json(d), canonico);
        if (o) poner_al_final(o, clave, d);
        return;
    }
    case Clase::Bandera: {
        // Any number other than zero is true; NULL converts to 0 and is therefore false.
        const bool b = (tipo == Tipo::Entero ? f.entero(col) : f.valor(col).toLongLong()) != 0;
        canonico += b ? "true" : "false";
        if (o) poner_al_final(o, clave, b);
        return;
    }
    }
    // Only the two nullable classes arrive here, through their break; the other cases have
    // returned.
    canonico += "null";
    if (o) poner_al_final(o, clave, nullptr);
}

// One listed member of the snapshot, written row by row as the store hands them over: its records'
// canonical text, and their JSON when asked for, both from the same values.
class EscritorDeLista {
public:
    // Opens the list at once, so cerrar must follow even if no row comes. campos and canonico are
    // held by reference and have to outlive the writer. A null lista means that only the canonical
    // text is wanted.
    EscritorDeLista(const std::vector<Campo>& campos, json* lista, std::string& canonico)
        : campos_(campos), lista_(lista), canonico_(canonico) {
        // Room for what this list took last time, so its text of megabytes is not copied as it grows.
        canonico_.reserve(tamanio_previo() + tamanio_previo() / 16);
        canonico_ += '[';
    }

    // Writes one row as one record. The rows must all come from the same query, because the column
    // positions are looked up on the first one and reused.
    void fila(const FilaCruda& f) {
        if (columnas_.empty())
            for (const Campo& c : campos_) columnas_.push_back(f.posicion(c.columna));
        // The comma goes before each record except the first, so the writer does not need to know
        // which row is the last.
        if (primero_) {
            primero_ = false;
        } else {
            canonico_ += ',';
        }
        // Points into lista and would dangle after the next append; it is used only within this
        // call.
        json* o = lista_ ? &nuevo_registro(*lista_) : nullptr;
        // campos_ and columnas_ run in parallel: position i is the same field in both.
        for (size_t i = 0; i < campos_.size(); ++i) {
            canonico_ += campos_[i].antes;
            escribir_valor(f, columnas_[i], campos_[i].clase, campos_[i].clave, o, canonico_);
        }
        // Closes the brace that the prefix of the first field opened.
        canonico_ += '}';
    }

    // Call it once, after the last row. A listing without rows ends as [] because the constructor
    // wrote the opening bracket.
    void cerrar() {
        canonico_ += ']';
        // The next writer of this list on this thread reserves this size and a sixteenth more:
        // after 1,600,000 bytes it asks for 1,700,000.
        tamanio_previo() = canonico_.size();
    }

private:
    // Per list and thread: each phone server thread builds with its own connection.
    size_t& tamanio_previo() {
        // Keyed by the address of the field list, which lives as long as the program. A list not
        // seen before starts at 0, so its first build simply grows.
        thread_local std::map<const std::vector<Campo>*, size_t> previos;
        return previos[&campos_];
    }

    const std::vector<Campo>& campos_;
    json* lista_;
    std::string& canonico_;
    std::vector<int> columnas_;
    bool primero_ = true;
};

// The marks of `tablas` now; nothing when one cannot be had (inside a transaction).
std::optional<std::vector<qint64>> marcas_de(Database& db, std::initializer_list<const char*> tablas) {
    // The marks keep the order of tablas, so two sets taken for the same list can be compared
    // place by place. One missing mark voids the whole set, since a change in that table could
    // then go unnoticed.
    std::vector<qint64> marcas;
    for (const char* t : tablas) {
        const std::optional<qint64> m = db.marca_de_tabla(QLatin1String(t));
        if (!m) return std::nullopt;
        marcas.push_back(*m);
    }
    return marcas;
}

// A snapshot being built: the top-level members as JSON (the listed ones only when asked for) and the
// canonical text of every member, by key.
struct Foto {
    // Holds each member that is not a listing. Without con_listas the four big lists are missing
    // here while canonico has them, so this object alone must not be sent in that case.
    json datos = json::object();
    std::map<std::string, std::string> canonico;

    // The canonical text is taken first because the move on the next line empties valor. Setting a
    // member here keeps both forms in step.
    void poner(const std::string& clave, json valor) {
        canonico[clave] = servidor_movil::_canonico(valor);
        datos[clave] = std::move(valor);
    }
    // The canonical text of the whole object, leaving out `sin` (at most two keys), handed to `anadir`
    // piece by piece.
    template <class Anadir>
    void recorrer_unido(Anadir&& anadir, std::initializer_list<const char*> sin) const {
        // Walks the std::map, whose key order is the order canonical JSON needs. unido and huella
        // both go through here, so the text that is sent and the text that is hashed are put
        // together by the same rules.
        anadir(std::string_view("{"));
        bool primero = true;
        std::string nombre;
        for (const auto& [clave, valor] : canonico) {
            const std::string& k = clave;  // older clang cannot capture a structured binding
            // Skipped before the comma is decided, so leaving out the first key does not leave a
            // stray comma behind.
            if (std::find_if(sin.begin(), sin.end(), [&](const char* x) { return k == x; }) != sin.end()) continue;
            nombre.clear();
            if (!primero) nombre += ',';
            primero = false;
            servidor_movil::_anadir_texto(clave, nombre);
            nombre += ':';
            anadir(std::string_view(nombre));
            anadir(std::string_view(valor));
        }
        anadir(std::string_view("}"));
    }
    std::string unido() const {
        // Two braces, and four more for each member: two quotes, the colon and a comma. The key
        // hoy with a quoted date of 12 characters takes 3 + 12 + 4 = 19. It is only a reservation;
        // a key that needed escapes would just make the text grow.
        size_t largo = 2;
        for (const auto& [clave, valor] : canonico) largo += clave.size() + valor.size() + 4;
        std::string r;
        r.reserve(largo);
        recorrer_unido([&](std::string_view pedazo) { r += pedazo; }, {});
        return r;
    }
    // The fingerprint: SHA-256 of the canonical text without `huella` and `generada`, hashed piece by
    // piece rather than joined first.
    std::string huella() const {
        // The context is owned by hand, so both ways out below free it before they throw. Freeing
        // a null one is allowed and does nothing.
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
            EVP_MD_CTX_free(ctx);
            throw std::runtime_error("SHA-256 no disponible");
        }
        bool bien = true;
        // After one failed update the rest are skipped, and the failure is raised once the context
        // has been released.
        recorrer_unido([&](std::string_view pedazo) { bien = bien && EVP_DigestUpdate(ctx, pedazo.data(), pedazo.size()) == 1; },
                       {"huella", "generada"});
        unsigned char resumen[SHA256_DIGEST_LENGTH];
        unsigned int largo = 0;
        bien = bien && EVP_DigestFinal_ex(ctx, resumen, &largo) == 1 && largo == SHA256_DIGEST_LENGTH;
        EVP_MD_CTX_free(ctx);
        // Throws rather than returning a doubtful value: a wrong fingerprint could tell a phone
        // that it is up to date when it is not.
        if (!bien) throw std::runtime_error("SHA-256 falló");
        return en_hex(resumen);
    }
};

// Reads the store and builds the complete snapshot except huella and generada, which the callers
// add. With con_listas false the four big listings are written only as canonical text, which
// spares building a JSON tree of them.
Foto leer_foto(Database& db, std::optional<QDate> hoy_dado, const std::optional<QString>& ruta_logo, bool con_listas) {
    const QDate hoy = hoy_dado.value_or(reloj::hoy());
    // Appointments older than this day are left out. The day goes to the phone as citas_desde, so
    // it can tell where the list begins.
    const QDate desde = hoy.addDays(-DIAS_DE_CITAS_ATRAS);
    Foto foto;
    foto.poner("version", VERSION);
    foto.poner("negocio", s(db.get_config(QStringLiteral("nombre_farmacia"), QStringLiteral("Mi Veterinaria"))));
    foto.poner("hoy", s(reloj::texto_de(hoy)));
    foto.poner("citas_desde", s(reloj::texto_de(desde)));
    foto.poner("operaciones_que_acepta", lista_de_textos(OPERACIONES_QUE_ACEPTA));
    foto.poner("especies", lista_de_textos(utilidades::ESPECIES));
    foto.poner("sexos", lista_de_textos(utilidades::SEXOS));
    foto.poner("estados_cita", lista_de_textos(database::ESTADOS_CITA));

    {
        // Keys may be set in whatever order here: these small lists are ordinary JSON and poner
        // derives their canonical text afterwards, unlike the listings written row by row.
        const Filas empleados = db.listar_empleados_activos();
        json atienden = lista_reservada(empleados.size());
        for (const Fila& e : empleados) {
            json& o = nuevo_registro(atienden);
            o["usuario"] = e.texto(QStringLiteral("usuario")).toStdString();
            o["nombre"] = e.texto(QStringLiteral("nombre_completo")).toStdString();
        }
        foto.poner("atienden", std::move(atienden));
    }

    {
        const Filas filas_servicios = db.listar_servicios();
        json servicios = lista_reservada(filas_servicios.size());
        for (const Fila& v : filas_servicios) {
            json& o = nuevo_registro(servicios);
            o["id"] = v.entero(QStringLiteral("id"));
            o["nombre"] = v.texto(QStringLiteral("nombre")).toStdString();
            o["categoria"] = v.texto(QStringLiteral("categoria")).toStdString();
            o["duracion"] = v.entero(QStringLiteral("duracion_minutos"));
            // The phone's precio of a service is the column costo; the column costo_estimado is
            // the one renglon_de_venta takes as what the service costs the business.
            o["precio"] = v.real(QStringLiteral("costo"));
        }
        foto.poner("servicios", std::move(servicios));
    }

    // `leer` hands the rows of one listing to the function it is given.
    const auto listado = [&](const char* clave, const std::vector<Campo>& campos, const auto& leer) {
        json lista = json::array();
        // Indexing creates the member's text and the writer appends to it directly. References
        // into a std::map stay valid while other members are added.
        EscritorDeLista escritor(campos, con_listas ? &lista : nullptr, foto.canonico[clave]);
        leer([&](const FilaCruda& f) { escritor.fila(f); });
        escritor.cerrar();
        if (con_listas) foto.datos[clave] = std::move(lista);
    };
    // A listing that reads only `tablas` and not the day: kept from the last build while their marks hold.
    const auto listado_guardado = [&](const char* clave, const std::vector<Campo>& campos,
                                      std::initializer_list<const char*> tablas, const auto& leer) {
        // Taken before the rows are read. Should a table change in between, the list is saved
        // under the older marks and the next build reads it again, instead of keeping old rows
        // under new marks.
        const std::optional<std::vector<qint64>> marcas = marcas_de(db, tablas);
        Database::ListaMovilGuardada& guardada = db.lista_movil_guardada(clave);
        // Three conditions for reuse: the marks could be had, they equal the saved ones, and the
        // JSON was kept if it is wanted. A copy saved by a text-only build has no JSON, so a build
        // that wants it reads the rows again.
        if (marcas && guardada.marcas == *marcas && (!con_listas || guardada.lista)) {
            foto.canonico[clave] = guardada.canonico;
            if (con_listas) foto.datos[clave] = *guardada.lista;
            return;
        }
        listado(clave, campos, leer);
        // Without marks there is nothing to tell later whether the rows are still current, so the
        // list is used now and not saved.
        if (!marcas) return;
        // Marks, text and JSON are replaced as one, so they describe the same reading. The JSON is
        // shared and constant: a later build copies it and cannot alter the saved one.
        guardada = {.marcas = *marcas,
                    .canonico = foto.canonico[clave],
                    .lista = con_listas ? std::make_shared<const json>(foto.datos[clave]) : nullptr};
    };
    using Cada = std::function<void(const FilaCruda&)>;
    // Its saved copy depends on the clients table alone.
    listado_guardado("clientes", campos_de_clientes(), {"clientes"}, [&](const Cada& cada) { db.clientes_para_movil(cada); });
    // The pets carry their owner's name.
    listado_guardado("mascotas", campos_de_mascotas(), {"mascotas", "clientes"},
                     [&](const Cada& cada) { db.mascotas_para_movil(cada); });
    // Read afresh in each build, since its rows depend on the day the snapshot is made and not
    // only on the tables.
    listado("citas", campos_de_citas(), [&](const Cada& cada) { db.citas_para_movil(reloj::texto_de(desde), cada); });
    listado_guardado("productos", campos_de_productos(), {"productos"},
                     [&](const Cada& cada) { db.productos_para_movil(cada); });

    foto.poner("categorias_producto", lista_de_textos(catalogo_comun::categorias_disponibles(db)));
    foto.poner("metodos_pago", lista_de_textos(METODOS_DE_PAGO));
    foto.poner("cliente_sin_ficha", s(CLIENTE_SIN_FICHA));
    // An object with one member rather than a bare number, so the price of a consultation is read
    // by name.
    foto.poner("consulta", json{{"precio", db.costo_consulta()}});

    json doctores = json::array();
    for (const Fila& d : db.listar_doctores()) {
        json& o = nuevo_registro(doctores);
        o["id"] = d.entero(QStringLiteral("id"));
        o["nombre"] = d.texto(QStringLiteral("nombre_completo")).toStdString();
    }
    foto.poner("doctores", std::move(doctores));
    foto.poner("comprobante", comprobante(db, ruta_logo));
    return foto;
}

// A request that is no object, has no huella or has one that is not text simply does not match,
// and the phone then gets the whole snapshot rather than an error.
bool pide_la_huella(const json& pedido, const std::string& huella_actual) {
    if (!pedido.is_object()) return false;
    const auto pedida = pedido.find("huella");
    return pedida != pedido.end() && pedida->is_string() && pedida->get_ref<const std::string&>() == huella_actual;
}

// The fingerprint of the snapshot of `dia`, as the connection keeps it while nothing in the file has
// moved, with the snapshot when it had to be built for it.
struct HuellaVigente {
    // foto is filled only when the snapshot had to be built to get the fingerprint; foto_entera
    // then uses it so the store is not read twice.
    std::string huella;
    std::optional<Foto> foto;
};

HuellaVigente huella_vigente(Database& db, const QDate& dia, const std::optional<QString>& ruta_logo, bool con_listas) {
    HuellaVigente r;
    // Besides the file, the snapshot holds its day and its logo.
    r.huella = db.huella_movil({reloj::texto_de(dia), clave_del_logo(ruta_logo)}, [&] {
        // Runs only if the connection has no fingerprint that still holds for this day and logo.
        // The snapshot is left in r as a by-product and its fingerprint is what gets kept.
        r.foto = leer_foto(db, dia, ruta_logo, con_listas);
        return r.foto->huella();
    });
    return r;
}

// The whole snapshot for a request that does not hold the fingerprint: the one just built for it, or
// a fresh one whose fingerprint is taken from its own text.
Foto foto_entera(HuellaVigente& vigente, Database& db, const QDate& dia, const std::optional<QString>& ruta_logo,
                 bool con_listas) {
    // Moves the snapshot out, so vigente.foto must not be used again after this call.
    if (vigente.foto) return std::move(*vigente.foto);
    // Here the fingerprint was known without building anything, but the phone does not have that
    // snapshot, so the data has to be read after all.
    Foto foto = leer_foto(db, dia, ruta_logo, con_listas);
    // Overwrites the kept value. The data may have changed since it was taken, and the phone must
    // receive the fingerprint of exactly what it is being sent.
    vigente.huella = foto.huella();
    return foto;
}

}  // namespace

// Builds the whole snapshot without looking at a request or at the kept fingerprint.
json generar_foto(Database& db, std::optional<QDate> hoy_dado, const std::optional<QString>& ruta_logo) {
    Foto foto = leer_foto(db, hoy_dado, ruta_logo, true);
    // Computed from the canonical texts, which do not hold huella or generada at this point, so
    // adding the two members to the JSON does not affect it.
    foto.datos["huella"] = foto.huella();
    foto.datos["generada"] = s(reloj::ahora_texto());
    return std::move(foto.datos);
}

json responder_pedido(Database& db, const json& pedido, std::optional<QDate> hoy,
                      const std::optional<QString>& ruta_logo) {
    // The day is settled once and passed on. Asking the clock again in a later step could mix two
    // days if midnight fell in between.
    const QDate dia = hoy.value_or(reloj::hoy());
    HuellaVigente vigente = huella_vigente(db, dia, ruta_logo, true);
    // The phone already has this snapshot: it gets two small members instead of the whole data.
    if (pide_la_huella(pedido, vigente.huella)) return json{{"sin_cambios", true}, {"huella", vigente.huella}};
    Foto foto = foto_entera(vigente, db, dia, ruta_logo, true);
    foto.datos["huella"] = vigente.huella;
    foto.datos["generada"] = s(reloj::ahora_texto());
    return std::move(foto.datos);
}

// The same answer as responder_pedido but as ready canonical text. The big lists are never turned
// into JSON here, which saves most of the memory and time of a large answer.
std::string responder_pedido_canonico(Database& db, const json& pedido, std::optional<QDate> hoy,
                                      const std::optional<QString>& ruta_logo) {
    const QDate dia = hoy.value_or(reloj::hoy());
    HuellaVigente vigente = huella_vigente(db, dia, ruta_logo, false);
    if (pide_la_huella(pedido, vigente.huella))
        return servidor_movil::_canonico(json{{"sin_cambios", true}, {"huella", vigente.huella}});
    Foto foto = foto_entera(vigente, db, dia, ruta_logo, false);
    // Added to the map after the fingerprint is settled. The map puts both members at their sorted
    // place, so the joined text is still canonical.
    foto.canonico["huella"] = servidor_movil::_canonico(vigente.huella);
    foto.canonico["generada"] = servidor_movil::_canonico(s(reloj::ahora_texto()));
    return foto.unido();
}

// ==================================================================== inbox

namespace {

// A value of the wrong type, or a field the applier needed is missing.
struct Incompleta {};

const QString SIN_IDENTIFICADOR = QStringLiteral("La operación llegó sin su identificador.");
const QString NOMBRA_LO_QUE_NO_ESTA = QStringLiteral("Lo que nombra ya no está en la computadora.");
const QString LLEGO_INCOMPLETA = QStringLiteral("La operación llegó incompleta.");
// The one state from which an appointment can be moved, cancelled or marked as attended by the
// operations below.
const QString PROGRAMADA = QStringLiteral("Programada");

// Each name serves three times: as the key in the phone's data, as the column of the client row
// and as the key of the merged values. A field listed here must exist under one name in all of
// them.
const QStringList CAMPOS_CLIENTE = {QStringLiteral("nombre"), QStringLiteral("telefono"), QStringLiteral("correo"),
                                    QStringLiteral("direccion")};
// The owner is not listed because it arrives as a reference and not as a plain value;
// mascota_modificada resolves it and adds cliente_id to its own copy of the list.
const QStringList CAMPOS_MASCOTA = {
    QStringLiteral("nombre"),      QStringLiteral("especie"),    QStringLiteral("raza"),
    QStringLiteral("sexo"),        QStringLiteral("fecha_nacimiento"), QStringLiteral("color_senas"),
    QStringLiteral("peso_kg"),     QStringLiteral("esterilizado"),     QStringLiteral("microchip"),
    QStringLiteral("alergias"),    QStringLiteral("notas")};

// The names of the merged fields with their article, as they read inside the conflict notice. A
// field without an entry is shown by its raw name.
const QMap<QString, QString>& nombres_de_campo() {
    static const QMap<QString, QString> nombres = {
        {QStringLiteral("nombre"), QStringLiteral("el nombre")},
        {QStringLiteral("telefono"), QStringLiteral("el teléfono")},
        {QStringLiteral("correo"), QStringLiteral("el correo")},
        {QStringLiteral("direccion"), QStringLiteral("la dirección")},
        {QStringLiteral("especie"), QStringLiteral("la especie")},
        {QStringLiteral("raza"), QStringLiteral("la raza")},
        {QStringLiteral("sexo"), QStringLiteral("el sexo")},
        {QStringLiteral("fecha_nacimiento"), QStringLiteral("la fecha de nacimiento")},
        {QStringLiteral("color_senas"), QStringLiteral("el color y señas")},
        {QStringLiteral("peso_kg"), QStringLiteral("el peso")},
        {QStringLiteral("esterilizado"), QStringLiteral("si está esterilizado")},
        {QStringLiteral("microchip"), QStringLiteral("el microchip")},
        {QStringLiteral("alergias"), QStringLiteral("las alergias")},
        {QStringLiteral("notas"), QStringLiteral("las notas")},
        {QStringLiteral("cliente_id"), QStringLiteral("el dueño")}};
    return nombres;
}

// Ends the current operation from any depth. aplicar_una catches it, undoes what the operation had
// written and records the message as the reason, so an applier may call it even after a write.
[[noreturn]] void rechazar(const QString& mensaje) { throw ErrorValidacion(mensaje); }

// Lives as long as the program, so campo can return a reference to it when there is nothing to
// point at.
const json NULO = nullptr;

// The member `clave` of an object, null when absent (or when `v` is not an object).
const json& campo(const json& v, const char* clave) {
    // The result points into v, or to NULO, so v has to stay alive while it is used.
    if (!v.is_object()) return NULO;
    const auto it = v.find(clave);
    return it == v.end() ? NULO : *it;
}
// Present with a null value counts as present. fusionar and cita_movida need that difference: null
// asks to empty a field, absence leaves it alone.
bool tiene(const json& v, const char* clave) { return v.is_object() && v.contains(clave); }

// Only null and the empty text are empty; 0 and false are values. A text of blanks is not empty
// here, though texto trims it down to nothing.
bool vacio(const json& v) { return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()); }

// The text of a number as the phone would write it.
QString texto_de_numero(const json& v) {
    if (v.is_number_integer()) return QString::number(v.get<qint64>());
    if (v.is_number_unsigned()) return QString::number(v.get<quint64>());
    // A fraction is written as JSON writes it, 12.5 as "12.5".
    return q(v.dump());
}

// _texto: empty for an empty value, else its text trimmed.
QString texto(const json& v) {
    // Arrays and objects have no sensible text, so they throw Incompleta, which refuses the
    // operation as incomplete. Numbers are accepted because a code or a phone number may arrive
    // unquoted.
    if (vacio(v)) return {};
    if (v.is_string()) return q(v.get<std::string>()).trimmed();
    if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.is_number()) return texto_de_numero(v);
    throw Incompleta{};
}

// _texto, with an empty one as none.
std::optional<QString> texto_o_nada(const json& v) {
    // Tested after trimming, so a text of blanks also becomes "none" and not an empty value in the
    // store.
    QString t = texto(v);
    if (t.isEmpty()) return std::nullopt;
    return t;
}

// Any value as text, never failing (for messages about what arrived).
QString texto_libre(const json& v) {
    // Used where a wrong type should give a message that quotes it instead of Incompleta. With the
    // replace handler, invalid UTF-8 is substituted and the dump does not throw.
    if (v.is_string()) return q(v.get<std::string>()).trimmed();
    if (v.is_null()) return {};
    return q(v.dump(-1, ' ', false, json::error_handler_t::replace));
}

QString solo_digitos(const json& v) {
    // Drops separators and letters: "12 34-56" becomes "123456". The comparison takes only the
    // ASCII digits, whereas QChar::isDigit would let through digits of other scripts.
    QString digitos;
    for (const QChar c : texto(v))
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digitos.append(c);
    return digitos;
}

const json& datos_de(const json& op) {
    // The reference returned points into op, so it is good for as long as the operation is.
    const json& d = campo(op, "datos");
    if (!d.is_object()) rechazar(QStringLiteral("La operación llegó sin sus datos."));
    return d;
}

std::optional<QDate> dia_de(const QString& t) {
    // Takes the day out of a date with or without a time: "2024-05-01 10:30:00" gives 2024-05-01.
    // A text that does not start with a date gives nothing.
    return utilidades::_fecha_iso(QStringView(t.trimmed()).left(10));
}

QString fecha_opcional(const json& v, const QString& descripcion) {
    const QString t = texto(v);
    if (t.isEmpty()) return t;
    // The text is stored as it came, so it must be a real date and exactly ten characters, with no
    // time after it. An empty value is allowed and means that no date is known.
    if (t.size() != 10 || !utilidades::_fecha_iso(t))
        rechazar(QStringLiteral("%1 debe ser aaaa-mm-dd.").arg(capitalizada(descripcion)));
    return t;
}

// A double that is a whole number within 64 bits.
std::optional<qint64> entero_de_real(double d) {
    // NaN and the infinities have no whole part to convert.
    if (!std::isfinite(d)) return std::nullopt;
    // Cuts towards zero: 3.9 gives 3 and -3.9 gives -3. The range is checked before the cast
    // because converting a double outside it would be undefined behaviour.
    const double cortado = std::trunc(d);
    // 2^63 itself is out of range; every double below it converts exactly.
    if (cortado >= 9223372036854775808.0 || cortado < -9223372036854775808.0) return std::nullopt;
    return qint64(cortado);
}

// _entero: a JSON number (a fraction is cut) or a text spelling a whole number; else "Falta %s.".
qint64 entero(const json& v, const QString& descripcion) {
    const QString falta = QStringLiteral("Falta %1.").arg(descripcion);
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_number_unsigned()) {
        if (v.get<quint64>() > quint64(std::numeric_limits<qint64>::max())) rechazar(falta);
        return qint64(v.get<quint64>());
    }
    if (v.is_number_float()) {
        // Lenient on purpose of ids and minutes, where 5.0 and 5.7 both read as 5; quantities go
        // through cantidad, which refuses a fraction.
        const auto e = entero_de_real(v.get<double>());
        if (!e) rechazar(falta);
        return *e;
    }
    if (v.is_string()) {
        // An optional sign and digits, nothing else: "12" and "+12" pass, "12.5" and "" do not. It
        // is compiled once, on first use.
        static const QRegularExpression patron(QStringLiteral("^[+-]?[0-9]+$"));
        const QString t = q(v.get<std::string>()).trimmed();
        if (!patron.match(t).hasMatch()) rechazar(falta);
        bool ok = false;
        const qint64 e = t.toLongLong(&ok);
        // The pattern sets no limit on the number of digits; one too large for 64 bits is refused
        // here.
        if (!ok) rechazar(falta);
        return e;
    }
    rechazar(falta);
}

// The comparison form: empty values as the empty text, booleans and numbers as doubles, texts trimmed.
struct Normal {
    // Says which of the two values below counts. A number and a text are never equal, so 5 and "5"
    // are seen as different.
    bool numero = false;
    double n = 0;
    QString t{};
    bool operator==(const Normal& o) const { return numero == o.numero && (numero ? n == o.n : t == o.t); }
};

Normal normal(const json& v) {
    // Null and the empty text become the same value, so a field that is NULL in the store and ""
    // on the phone is not taken for a change.
    if (vacio(v)) return {};
    // A flag stored as the number 1 has to equal the phone's true; both become 1.0.
    if (v.is_boolean()) return {true, v.get<bool>() ? 1.0 : 0.0, {}};
    if (v.is_number()) return {true, v.get<double>(), {}};
    if (v.is_string()) return {false, 0, q(v.get<std::string>()).trimmed()};
    return {false, 0, texto_libre(v)};
}

bool igual(const json& a, const json& b) { return normal(a) == normal(b); }

// Finds the id behind a reference, given as an id or as the uuid of the phone operation that
// created the record. It returns an id or throws, with no third way out. An id is only read, not
// looked up: the caller checks that the record exists.
std::optional<qint64> resolver(Database& db, const json& ref, const QString& que) {
    const QString falta = QStringLiteral("Falta decir cuál es %1.").arg(que);
    if (!ref.is_object()) rechazar(falta);
    const json& id = campo(ref, "id");
    // The id wins when both are given: it means the phone already knows the record from a
    // snapshot.
    if (!vacio(id)) return entero(id, que);
    const json& uuid = campo(ref, "uuid");
    // The record was created on the phone while offline, so its id is in the ledger row of that
    // operation. The creating operation must therefore be applied before those that refer to it,
    // as happens when the inbox keeps their order.
    if (uuid.is_string() && !uuid.get_ref<const std::string&>().empty()) {
        const auto fila = db.movil_operacion(q(uuid.get<std::string>()));
        if (!fila) rechazar(QStringLiteral("%1 todavía no llega a la computadora.").arg(capitalizada(que)));
        const QString r = fila->texto(QStringLiteral("resultado"));
        // The creating operation was refused or left no record. What depends on it is refused too,
        // with a message that says why.
        if ((r != APLICADA && r != CON_AVISO) || fila->es_nulo(QStringLiteral("entidad_id")))
            rechazar(QStringLiteral("%1 no se pudo registrar, y esto dependía de eso.").arg(capitalizada(que)));
        return fila->entero(QStringLiteral("entidad_id"));
    }
    rechazar(falta);
}

// The dereference rests on resolver throwing whenever it has no id to return.
qint64 resolver_obligatorio(Database& db, const json& ref, const QString& que) { return *resolver(db, ref, que); }

std::optional<qint64> resolver_opcional(Database& db, const json& ref, const QString& que) {
    // Null, absent and {} all mean "none". Any other value must be a proper reference and is
    // refused if it is not.
    if (ref.is_null() || (ref.is_object() && ref.empty())) return std::nullopt;
    return resolver(db, ref, que);
}

struct Fusion {
    // Holds each field of the list given to fusionar, the unchanged ones included, so an applier
    // can pass the complete set to the store and read any of them without checking.
    json valores = json::object();
    QStringList conflictos{};
};

// Three-way merge: the phone's value wins where the computer still holds what the phone saw (or the
// phone did not say what it saw); the computer's wins where it was changed here meanwhile.
Fusion fusionar(const json& actual, const json& nuevo, const json& antes, const QStringList& campos) {
    Fusion r;
    // Suppose the phone saw "A" and sends "B". If the computer still holds "A", the result is "B";
    // if it holds "C", "C" stays and the field is a conflict; if it already holds "B", nothing is
    // done and no conflict is noted.
    for (const QString& c : campos) {
        const std::string k = s(c);
        const json& actual_v = campo(actual, k.c_str());
        // Starts from the computer's value; only the last line of the loop replaces it.
        r.valores[k] = actual_v;
        // Not sent, or the same on both sides: nothing to decide. Testing equality first avoids a
        // conflict notice when both made the same correction.
        if (!tiene(nuevo, k.c_str()) || igual(nuevo[k], actual_v)) continue;
        // Needs the phone to have said what it saw. Without that there is no way to tell that the
        // computer's value is newer, and the phone's value goes in.
        if (tiene(antes, k.c_str()) && !igual(antes[k], actual_v)) {
            r.conflictos.append(c);
            continue;
        }
        r.valores[k] = nuevo[k];
    }
    return r;
}

QString aviso_de_conflictos(const QStringList& campos) {
    QStringList frases;
    for (const QString& c : campos) frases.append(nombres_de_campo().value(c, c));
    // One field gives "el nombre"; three give "el nombre, el correo y las notas". value(0) would
    // give an empty text for an empty list, but the callers ask only when there are conflicts.
    QString lista = frases.value(0);
    if (frases.size() > 1) lista = frases.mid(0, frases.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" y ") + frases.last();
    return QStringLiteral("En la computadora cambiaron %1 mientras tanto; se quedó lo de la computadora.").arg(lista);
}

QString aviso_de_empalme(const Fila& otra) {
    // The end is not stored; it is the start plus the duration. An appointment at 10:30 of 45
    // minutes is shown as 10:30 to 11:15.
    const qint64 inicio = Database::_a_minutos(otra.valor(QStringLiteral("hora")));
    return QStringLiteral("Se empalma con la cita de %1 a %2 (%3 de %4).")
        .arg(otra.texto(QStringLiteral("hora")),
             Database::_a_hora(inicio + otra.entero(QStringLiteral("duracion_minutos"))),
             otra.texto(QStringLiteral("nombre_servicio")), otra.texto(QStringLiteral("nombre_cliente")));
}

// Both empty: nobody was named. usuario alone: a current employee. aviso alone: someone was named
// who is not among the active employees, so the appointment goes on unassigned.
struct Atiende {
    std::optional<QString> usuario{};
    std::optional<QString> aviso{};
};

Atiende quien_atiende(Database& db, const json& valor) {
    // The employee is compared by exact user name against the active ones. An unknown one is no
    // reason to refuse, since the appointment itself is still good.
    const QString u = texto(valor);
    if (u.isEmpty()) return {};
    for (const Fila& e : db.listar_empleados_activos())
        if (e.texto(QStringLiteral("usuario")) == u) return {u, std::nullopt};
    return {std::nullopt, QStringLiteral("«%1» ya no atiende en la computadora: la cita quedó sin asignar.").arg(u)};
}

QString sexo(const json& v) {
    // An empty value passes, meaning that it is not known; anything else must be spelt exactly as
    // in the list the snapshot sends.
    const QString t = texto(v);
    if (!t.isEmpty() && !utilidades::SEXOS.contains(t))
        rechazar(QStringLiteral("El sexo debe ser %1.").arg(utilidades::SEXOS.join(QStringLiteral(" o "))));
    return t;
}

// A pet is sterilised for a JSON true, a non-zero number or a text other than "0", "false" and "no".
bool esterilizado(const json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    if (v.is_string()) {
        // Lower-cased first, so "No" and "FALSE" are read as no. A text of blanks trims to empty
        // and is also no.
        const QString t = q(v.get<std::string>()).trimmed().toLower();
        return !t.isEmpty() && t != QStringLiteral("0") && t != QStringLiteral("false") && t != QStringLiteral("no");
    }
    if (v.is_null()) return false;
    throw Incompleta{};
}

// A value handed to a store rule that reads numbers or typed text (weights, temperatures).
QVariant variante(const json& v) {
    // Null becomes an invalid QVariant, that is, no value. Numbers are passed as doubles, and a
    // text goes untrimmed and unparsed so that the store's own rule judges what was typed.
    if (v.is_null()) return {};
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_number_integer() || v.is_number_unsigned()) return v.get<double>();
    if (v.is_number_float()) return v.get<double>();
    if (v.is_string()) return q(v.get<std::string>());
    return q(v.dump(-1, ' ', false, json::error_handler_t::replace));
}

QString pesos(double monto) { return utilidades::formatear_moneda(monto); }

// Reads an amount given as a number or as text and returns it rounded to cents; it throws for
// anything else. The description goes into each message, so the person reading it knows which
// amount failed.
double dinero(const json& v, const QString& descripcion) {
    double d = 0;
    if (v.is_number()) {
        d = v.get<double>();
    } else if (v.is_string()) {
        bool ok = false;
        d = q(v.get<std::string>()).trimmed().toDouble(&ok);
        if (!ok) rechazar(QStringLiteral("Falta %1.").arg(descripcion));
    } else {
        rechazar(QStringLiteral("Falta %1.").arg(descripcion));
    }
    // Before the sign test, because a comparison with NaN is false and would let it through.
    if (!std::isfinite(d)) rechazar(QStringLiteral("%1 no es un número.").arg(capitalizada(descripcion)));
    if (d < 0) rechazar(QStringLiteral("%1 no puede ser negativo.").arg(capitalizada(descripcion)));
    // 12.346 becomes 1234.6, plus 0.5 is 1235.1, floored to 1235, which gives 12.35.
    const double centavos = std::floor(d * 100 + 0.5) / 100;  // cents, halves upwards
    // Checked after rounding: a huge finite value overflows there.
    database::validar_monto(centavos, descripcion);
    return centavos;
}

int cantidad(const json& v, const QString& descripcion) {
    // Stricter than entero: a quantity given as text is refused, and so is a missing one.
    if (!v.is_number()) rechazar(QStringLiteral("Falta %1.").arg(descripcion));
    const QString no_entero = QStringLiteral("%1 debe ser un número entero.").arg(capitalizada(descripcion));
    qint64 n = 0;
    if (v.is_number_integer()) {
        n = v.get<qint64>();
    } else if (v.is_number_unsigned()) {
        rechazar(no_entero);  // beyond the 64-bit range of whole numbers
    } else {
        const double d = v.get<double>();
        // 3.0 is accepted as 3; 2.5 is refused rather than cut, since cutting would silently
        // change how many pieces are counted.
        if (!std::isfinite(d) || std::trunc(d) != d) rechazar(no_entero);
        const auto e = entero_de_real(d);
        if (!e) rechazar(no_entero);
        n = *e;
    }
    if (n <= 0) rechazar(QStringLiteral("%1 debe ser mayor a cero.").arg(capitalizada(descripcion)));
    // The result is an int, so a larger number has to be stopped before the conversion.
    if (n > std::numeric_limits<int>::max()) rechazar(no_entero);
    return int(n);
}

// For figures that may be left blank, such as the opening stock: an empty value is 0 and 0 is
// allowed, whereas cantidad demands at least 1.
qint64 entero_no_negativo(const json& v, const QString& descripcion) {
    if (vacio(v)) return 0;
    const QString no_entero = QStringLiteral("%1 debe ser un número entero.").arg(capitalizada(descripcion));
    if (!v.is_number()) rechazar(no_entero);
    qint64 n = 0;
    if (v.is_number_integer()) {
        n = v.get<qint64>();
    } else if (v.is_number_unsigned()) {
        rechazar(no_entero);
    } else {
        const double d = v.get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d) rechazar(no_entero);
        const auto e = entero_de_real(d);
        if (!e) rechazar(no_entero);
        n = *e;
    }
    if (n < 0) rechazar(QStringLiteral("%1 no puede ser negativo.").arg(capitalizada(descripcion)));
    return n;
}

QDateTime momento(const json& op) {
    // The fallback for each value that cannot be used. The clock is read once, so the comparison
    // below and the answer refer to the same instant.
    const QDateTime ahora = reloj::ahora();
    const json& creada = campo(op, "creada");
    if (!creada.is_string()) return ahora;
    // Nineteen characters are a date and a time down to the second; a fraction or zone after them
    // is dropped.
    const QString t = q(creada.get<std::string>()).left(19);
    QDateTime m = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A phone clock that runs ahead must not date anything in the future.
    if (!m.isValid() || t.size() != 19 || m > ahora) return ahora;
    return m;
}

// ---------------------------------------------------------------- appliers

struct Aplicado {
    // What an applier reports. entidad and id go into the ledger, where resolver finds them for
    // later operations. An empty detalle leaves no text about the action, and a single entry in
    // avisos turns the result into con_aviso.
    QString entidad{};
    std::optional<qint64> id{};
    QString detalle{};
    QStringList avisos{};
};

// References to what aplicar_en_el_lote holds, valid only while the applier runs. hoy is the day
// fixed for the whole inbox.
struct Contexto {
    Database& db;
    const json& op;
    const std::optional<QString>& usuario;
    const QDate& hoy;
};

json cliente_actual(const Fila& c) {
    // The client row in the shape fusionar compares, keyed like the phone's data and with NULL
    // kept as null.
    json a = json::object();
    for (const QString& k : CAMPOS_CLIENTE) a[s(k)] = de_variante(c.valor(k));
    return a;
}

// Adds the client and then looks for others with the same phone number. A repeated number brings a
// notice and not a refusal, since two people may share one.
Aplicado cliente_nuevo(Contexto& x) {
    const json& d = datos_de(x.op);
    const QString nombre = texto(campo(d, "nombre"));
    const QString telefono = solo_digitos(campo(d, "telefono"));
    // No commit here: the savepoint of the batch decides whether the new client stays.
    const qint64 id = x.db.agregar_cliente(nombre, telefono, texto_o_nada(campo(d, "correo")),
                                           texto_o_nada(campo(d, "direccion")), {.commit = false});
    Aplicado r{QStringLiteral("clientes"), id, QStringLiteral("dio de alta al cliente %1").arg(nombre), {}};
    for (const Fila& otro : x.db.buscar_clientes(telefono)) {
        // The search runs after the insert, so it can find the new client too; that one is skipped
        // by its id. The number is compared again in full because a search may match by less than
        // the whole number.
        if (otro.entero(QStringLiteral("id")) == id || otro.texto(QStringLiteral("telefono")) != telefono) continue;
        r.avisos.append(
            QStringLiteral("Ya había otro cliente con ese teléfono: %1.").arg(otro.texto(QStringLiteral("nombre"))));
        // One notice is enough, however many clients share the number.
        break;
    }
    return r;
}

// Merges the phone's corrections with the client as it is now and saves the result. Conflicts do
// not stop it: the fields free of conflict are saved and the others are named in a notice.
Aplicado cliente_modificado(Contexto& x) {
    const qint64 id = resolver_obligatorio(x.db, campo(x.op, "cliente"), QStringLiteral("el cliente"));
    const auto c = x.db.obtener_cliente(id);
    // A deactivated client is treated as gone, although its row is still there.
    if (!c || !c->flag(QStringLiteral("activo"))) rechazar(QStringLiteral("Ese cliente ya no está en la computadora."));
    const json& d = datos_de(x.op);
    const Fusion f = fusionar(cliente_actual(*c), d, campo(x.op, "antes"), CAMPOS_CLIENTE);
    // Reading a missing key from a constant json object is not allowed; it works here because
    // fusionar fills in each field of CAMPOS_CLIENTE.
    const QString nombre = texto(f.valores["nombre"]);
    // What the phone never sees (discount, card, fiscal data) stays as stored.
    x.db.editar_cliente(id, nombre, solo_digitos(f.valores["telefono"]), texto_o_nada(f.valores["correo"]),
                        texto_o_nada(f.valores["direccion"]),
                        {.descuento = c->real(QStringLiteral("descuento")),
                         .tiene_tarjeta = c->flag(QStringLiteral("tiene_tarjeta")),
                         .numero_tarjeta = c->texto_opt(QStringLiteral("numero_tarjeta")),
                         .rfc = c->texto(QStringLiteral("rfc")),
                         .uso_cfdi = c->texto(QStringLiteral("uso_cfdi")),
                         .regimen_fiscal = c->texto(QStringLiteral("regimen_fiscal")),
                         .codigo_postal_fiscal = c->texto(QStringLiteral("codigo_postal_fiscal")),
                         .commit = false});
    Aplicado r{QStringLiteral("clientes"), id, QStringLiteral("corrigió al cliente %1").arg(nombre), {}};
    if (!f.conflictos.isEmpty()) r.avisos.append(aviso_de_conflictos(f.conflictos));
    return r;
}

Aplicado mascota_nueva(Contexto& x) {
    // The owner is required and may have been created earlier in the same inbox, in which case the
    // reference carries a uuid.
    const qint64 cliente_id = resolver_obligatorio(x.db, campo(x.op, "cliente"), QStringLiteral("el dueño"));
    const json& d = datos_de(x.op);
    const QString nombre = texto(campo(d, "nombre"));
    const QString especie = texto(campo(d, "especie"));
    OpcionesMascota o;
    o.raza = texto(campo(d, "raza"));
    // sexo and fecha_opcional refuse a bad value outright, and with it the new pet. The other
    // texts go to the store as they are, trimmed.
    o.sexo = sexo(campo(d, "sexo"));
    o.fecha_nacimiento = fecha_opcional(campo(d, "fecha_nacimiento"), QStringLiteral("la fecha de nacimiento"));
    o.color_senas = texto(campo(d, "color_senas"));
    // Not converted here: the store's rule for weights reads it, whether it came as a number or as
    // typed text.
    o.peso_kg = variante(campo(d, "peso_kg"));
    o.esterilizado = esterilizado(campo(d, "esterilizado"));
    o.microchip = texto(campo(d, "microchip"));
    o.alergias = texto(campo(d, "alergias"));
    o.notas = texto(campo(d, "notas"));
    o.commit = false;
    const qint64 id = x.db.agregar_mascota(cliente_id, nombre, especie, o);
    return {QStringLiteral("mascotas"), id, QStringLiteral("dio de alta a %1").arg(nombre), {}};
}

Aplicado mascota_modificada(Contexto& x) {
    const qint64 id = resolver_obligatorio(x.db, campo(x.op, "mascota"), QStringLiteral("la mascota"));
    const auto m = x.db.obtener_mascota(id);
    if (!m || !m->flag(QStringLiteral("activo")))
        rechazar(QStringLiteral("Esa mascota ya no está en la computadora (se dio de baja)."));
    // Copies and not references, because the resolved owner is written into both objects below and
    // the operation itself is constant.
    json d = datos_de(x.op);
    // Without the values the phone saw, an empty object is used, and fusionar then lets the
    // phone's values win.
    json antes = campo(x.op, "antes").is_object() ? campo(x.op, "antes") : json::object();
    // The owner comes as a reference next to the data. Resolved into cliente_id it becomes one
    // more field to merge, so a change of owner follows the same conflict rule as a change of
    // name.
    if (!campo(x.op, "cliente").is_null())
        d["cliente_id"] = resolver_obligatorio(x.db, campo(x.op, "cliente"), QStringLiteral("el dueño"));
    // What the phone saw as owner may also be a reference by uuid. Both sides must be plain ids
    // before they can be compared.
    if (!campo(antes, "cliente").is_null())
        antes["cliente_id"] = resolver_obligatorio(x.db, campo(antes, "cliente"), QStringLiteral("el dueño"));
    QStringList campos = CAMPOS_MASCOTA;
    campos.append(QStringLiteral("cliente_id"));
    json actual = json::object();
    // Includes cliente_id, whose column has the same name as the merged field.
    for (const QString& k : campos) actual[s(k)] = de_variante(m->valor(k));
    const Fusion f = fusionar(actual, d, antes, campos);
    const json& v = f.valores;
    OpcionesEditarMascota o;
    o.raza = texto(v["raza"]);
    o.sexo = sexo(v["sexo"]);
    o.fecha_nacimiento = fecha_opcional(v["fecha_nacimiento"], QStringLiteral("la fecha de nacimiento"));
    o.color_senas = texto(v["color_senas"]);
    o.peso_kg = variante(v["peso_kg"]);
    o.esterilizado = esterilizado(v["esterilizado"]);
    o.microchip = texto(v["microchip"]);
    o.alergias = texto(v["alergias"]);
    o.notas = texto(v["notas"]);
    o.commit = false;
    const json& dueno = v["cliente_id"];
    std::optional<qint64> cliente_id;
    // A pet whose merged owner is empty is passed on without one; an owner that is given must read
    // as a whole number.
    if (!vacio(dueno)) cliente_id = entero(dueno, QStringLiteral("el dueño"));
    const QString nombre = texto(v["nombre"]);
    x.db.editar_mascota(id, cliente_id, nombre, texto(v["especie"]), o);
    Aplicado r{QStringLiteral("mascotas"), id, QStringLiteral("corrigió la ficha de %1").arg(nombre), {}};
    if (!f.conflictos.isEmpty()) r.avisos.append(aviso_de_conflictos(f.conflictos));
    return r;
}

// Books an appointment made offline. Trouble with the phone number, the employee or an overlap
// becomes a notice; a missing service or an unreadable duration still refuses it.
Aplicado cita_nueva(Contexto& x) {
    const json& d = datos_de(x.op);
    const auto cliente_id = resolver_opcional(x.db, campo(x.op, "cliente"), QStringLiteral("el cliente"));
    const auto mascota_id = resolver_opcional(x.db, campo(x.op, "mascota"), QStringLiteral("la mascota"));
    // Stays empty when no client was named and also when the named one is not found, so the steps
    // below test the record and not the id.
    std::optional<Fila> cliente;
    if (cliente_id) cliente = x.db.obtener_cliente(*cliente_id);
    // The name typed on the phone comes first and the client record only fills a blank. The same
    // holds for the phone number further down.
    QString nombre = texto(campo(d, "nombre_cliente"));
    if (nombre.isEmpty() && cliente) nombre = cliente->texto(QStringLiteral("nombre"));
    QString telefono = solo_digitos(campo(d, "telefono"));
    Aplicado r{QStringLiteral("citas"), std::nullopt, {}, {}};
    // A phone the store would refuse is dropped, not the booking made offline.
    if (const auto falla = utilidades::falla_de_telefono(telefono)) {
        r.avisos.append(QStringLiteral("El teléfono de la cita no se guardó: %1").arg(*falla));
        // Emptied, so the line after this block can still put in the number from the client
        // record.
        telefono.clear();
    }
    if (telefono.isEmpty() && cliente) telefono = cliente->texto(QStringLiteral("telefono"));
    const qint64 servicio_id = entero(campo(d, "servicio_id"), QStringLiteral("el servicio"));
    const Atiende atiende = quien_atiende(x.db, campo(d, "atiende"));
    if (atiende.aviso) r.avisos.append(*atiende.aviso);
    const QString fecha = texto(campo(d, "fecha"));
    const QString hora = texto(campo(d, "hora"));
    std::optional<qint64> duracion;
    if (!vacio(campo(d, "duracion"))) {
        const qint64 dur = entero(campo(d, "duracion"), QStringLiteral("la duración"));
        // A duration of 0 is treated like one not given: no value is passed to the store, and the
        // overlap check uses the service's own minutes.
        if (dur != 0) duracion = dur;
    }
    QString notas = texto(campo(d, "notas"));
    // Overlaps are looked for in one employee's day, so an unassigned appointment is not checked.
    if (atiende.usuario) {
        if (const auto servicio = x.db.obtener_servicio(servicio_id)) {
            const qint64 dur = duracion.value_or(servicio->entero(QStringLiteral("duracion_minutos")));
            // An appointment without length cannot overlap another.
            if (dur > 0) {
                if (const auto otra = x.db.cita_empalmada(atiende.usuario, fecha, hora, dur)) {
                    const QString aviso = aviso_de_empalme(*otra);
                    // The notice goes two ways: back to the phone in the answer, and into the
                    // appointment's notes, where whoever opens it at the computer will see it.
                    r.avisos.append(aviso);
                    if (!notas.isEmpty()) notas += QLatin1Char('\n');
                    notas += QStringLiteral("⚠ Apartada desde la app Tazumi. ") + aviso;
                }
            }
        }
    }
    // Booked offline over one booked meanwhile here: kept, marked and announced rather than lost.
    r.id = x.db.agendar_cita(nombre, servicio_id, fecha, hora,
                             {.cliente_id = cliente_id,
                              .telefono = telefono,
                              .empleado_atendio = atiende.usuario,
                              .duracion_minutos = duracion,
                              .notas = notas,
                              .empleado_usuario = x.usuario,
                              .mascota_id = mascota_id,
                              .commit = false,
                              .permitir_empalme = true,
                              .desde = reloj::texto_de(_desde(x.op, x.hoy))});
    r.detalle = QStringLiteral("apartó una cita para %1 el %2 a las %3").arg(nombre, fecha, hora);
    return r;
}

Aplicado cita_movida(Contexto& x) {
    // The order matters: first that the appointment exists, then that it is still scheduled, then
    // that nobody moved it meanwhile. Only after these checks is anything written.
    const qint64 id = resolver_obligatorio(x.db, campo(x.op, "cita"), QStringLiteral("la cita"));
    const auto c = x.db.obtener_cita(id);
    if (!c) rechazar(QStringLiteral("Esa cita ya no está en la computadora."));
    const QString estado = c->texto(QStringLiteral("estado"));
    if (estado != PROGRAMADA) rechazar(QStringLiteral("En la computadora la cita ya dice «%1»: no se movió.").arg(estado));
    const json& d = datos_de(x.op);
    const QString fecha_actual = c->texto(QStringLiteral("fecha"));
    const QString hora_actual = c->texto(QStringLiteral("hora"));
    const QString atiende_actual = c->texto(QStringLiteral("empleado_atendio"));
    const json& antes = campo(x.op, "antes");
    // The phone must have seen the same date, hour and employee that are stored now. If it says
    // nothing about what it saw, the check is skipped and the move goes ahead.
    if (antes.is_object() && !antes.empty()) {
        // A move is applied whole or refused, never merged field by field.
        if (!igual(campo(antes, "fecha"), s(fecha_actual)) || !igual(campo(antes, "hora"), s(hora_actual)) ||
            !igual(campo(antes, "atiende"), s(atiende_actual)))
            rechazar(QStringLiteral("En la computadora ya la habían movido al %1 a las %2: se quedó así.")
                         .arg(fecha_actual, hora_actual));
    }
    Aplicado r{QStringLiteral("citas"), id, {}, {}};
    std::optional<QString> atiende_nuevo;  // nothing: the stored one stays
    // Who will attend after the move, used for the overlap check; it differs from atiende_nuevo,
    // which says only whether to change it.
    QString quien = atiende_actual;
    // Presence decides, not content: without the member the employee stays, while an empty one
    // takes the appointment away from whoever had it.
    if (tiene(d, "atiende")) {
        const Atiende a = quien_atiende(x.db, campo(d, "atiende"));
        if (a.aviso) r.avisos.append(*a.aviso);
        // Somebody no longer active also ends as an empty text, so the appointment is left
        // unassigned and the notice above explains it.
        quien = a.usuario.value_or(QString());
        atiende_nuevo = quien;
    }
    QString fecha = texto(campo(d, "fecha"));
    // A move may change only the day or only the hour; the part not sent keeps its stored value.
    if (fecha.isEmpty()) fecha = fecha_actual;
    QString hora = texto(campo(d, "hora"));
    if (hora.isEmpty()) hora = hora_actual;
    // The appointment's own id goes along because the store still has it at its old time, where it
    // could overlap its new one.
    if (!quien.isEmpty())
        if (const auto otra =
                x.db.cita_empalmada(quien, fecha, hora, c->entero(QStringLiteral("duracion_minutos")), id))
            r.avisos.append(aviso_de_empalme(*otra));
    x.db.mover_cita(id, fecha, hora,
                    {.empleado_atendio = atiende_nuevo,
                     .empleado_usuario = x.usuario,
                     .commit = false,
                     .permitir_empalme = true,
                     .desde = reloj::texto_de(_desde(x.op, x.hoy))});
    // Done after the move and inside the same savepoint, so the note cannot stay behind if the
    // move fails.
    if (!r.avisos.isEmpty())
        x.db.anotar_en_cita(id, QStringLiteral("⚠ Movida desde la app Tazumi. ") + r.avisos.join(QLatin1Char(' ')),
                            {.commit = false});
    r.detalle = QStringLiteral("movió la cita de %1 al %2 a las %3")
                    .arg(c->texto(QStringLiteral("nombre_cliente")), fecha, hora);
    return r;
}

Aplicado cita_estado(Contexto& x) {
    const qint64 id = resolver_obligatorio(x.db, campo(x.op, "cita"), QStringLiteral("la cita"));
    // Read with texto_libre so that a value of the wrong type meets the message below instead of a
    // general "incomplete".
    const QString estado = texto_libre(campo(x.op, "estado"));
    if (!ESTADOS_DESDE_EL_TELEFONO.contains(estado))
        rechazar(QStringLiteral("Desde el teléfono una cita solo se cancela o se marca «No asistió»."));
    const auto c = x.db.obtener_cita(id);
    if (!c) rechazar(QStringLiteral("Esa cita ya no está en la computadora."));
    const QString actual = c->texto(QStringLiteral("estado"));
    // Someone already set it to this state: the phone's wish is fulfilled, so it counts as
    // applied. Nothing is written, and the empty detail leaves no text about an action.
    if (actual == estado) return {QStringLiteral("citas"), id, {}, {}};
    // Any other state than scheduled was decided at the computer and is not overwritten.
    if (actual != PROGRAMADA) rechazar(QStringLiteral("En la computadora la cita ya dice «%1»: se quedó así.").arg(actual));
    x.db.cambiar_estado_cita(id, estado, {.empleado_usuario = x.usuario, .commit = false});
    return {QStringLiteral("citas"), id,
            QStringLiteral("puso «%1» la cita de %2 del %3 a las %4")
                .arg(estado, c->texto(QStringLiteral("nombre_cliente")), c->texto(QStringLiteral("fecha")),
                     c->texto(QStringLiteral("hora"))),
            {}};
}

// ---- sales

struct RenglonDelTelefono {
    // A cart line together with what venta needs to know about it: a single controlled product
    // makes the whole sale one with prescription.
    Renglon renglon{};
    bool controlado = false;
};

RenglonDelTelefono renglon_de_venta(Database& db, const json& e, const std::optional<QString>& usuario,
                                    QStringList& avisos) {
    // The money has already been taken, so a product or service that cannot be found costs only
    // its link and a notice. An unknown kind, quantity or price refuses the whole sale, because
    // the line could not be charged without guessing.
    if (!e.is_object()) rechazar(QStringLiteral("Un renglón de la venta llegó incompleto."));
    const QString tipo = texto_libre(campo(e, "tipo"));
    if (!TIPOS_DE_RENGLON.contains(tipo))
        rechazar(QStringLiteral("Un renglón de la venta no se entiende («%1»).").arg(cortar(tipo, 30)));
    QString nombre = cortar(texto(campo(e, "nombre")), 150);
    // A line without a name takes its kind, so "producto" appears as "Producto".
    if (nombre.isEmpty()) nombre = capitalizada(tipo);
    RenglonDelTelefono r;
    r.renglon.nombre = nombre;
    // A missing quantity means 1. One that is present but null is not missing and is refused by
    // cantidad.
    r.renglon.cantidad = cantidad(tiene(e, "cantidad") ? e["cantidad"] : json(1),
                                  QStringLiteral("la cantidad de «%1»").arg(nombre));
    r.renglon.precio_unitario = dinero(campo(e, "precio"), QStringLiteral("el precio de «%1»").arg(nombre));
    if (tipo == QStringLiteral("producto")) {
        std::optional<qint64> id;
        try {
            id = resolver(db, campo(e, "producto"), QStringLiteral("el producto"));
        } catch (const ErrorValidacion& error) {
            // Charged already: the line is kept and the notice says what to review.
            avisos.append(QStringLiteral("%1 «%2» se cobró sin descontarlo del inventario.").arg(error.mensaje(), nombre));
        }
        if (id) {
            // Looked up even when resolver gave an id, since a reference by id is not checked
            // there.
            const auto p = db.obtener_producto(*id);
            if (!p) {
                avisos.append(
                    QStringLiteral("«%1» ya no está en el inventario de la computadora: se cobró sin descontarlo.")
                        .arg(nombre));
            } else {
                // Set only for a product that exists; venta uses its presence to decide which
                // lines count against the stock. The cost comes from the computer while the price
                // stays the one charged on the phone.
                r.renglon.producto_id = *id;
                r.renglon.costo_unitario = p->real(QStringLiteral("precio_costo"));
                r.renglon.categoria = p->texto_opt(QStringLiteral("categoria"));
                r.renglon.es_controlado = p->flag(QStringLiteral("es_controlado"));
                r.controlado = r.renglon.es_controlado;
                if (r.controlado)
                    avisos.append(QStringLiteral("«%1» es medicamento controlado: falta anotar su receta en el libro de "
                                                 "controlados.")
                                      .arg(p->texto(QStringLiteral("nombre"))));
            }
        }
    } else if (tipo == QStringLiteral("servicio")) {
        const json& sid = campo(e, "servicio_id");
        std::optional<Fila> servicio;
        // Services are not created from the phone, so the reference is a plain id and never a
        // uuid. An id given as text is not searched for and leaves the line unlinked, with the
        // notice.
        if (sid.is_number_integer()) servicio = db.obtener_servicio(sid.get<qint64>());
        if (servicio) {
            r.renglon.servicio_id = servicio->entero(QStringLiteral("id"));
            r.renglon.costo_unitario = servicio->real(QStringLiteral("costo_estimado"));
        } else {
            avisos.append(
                QStringLiteral("«%1» ya no está en los servicios de la computadora: se cobró sin ligarlo.").arg(nombre));
        }
        // The user of the inbox is noted as the one who attended; the line itself is not asked.
        r.renglon.empleado_atendio = usuario;
    }
    return r;
}

QString texto_de_receta(const json& receta) {
    // Runs of blanks and line breaks become one space, so the prescription fits in a single-line
    // notice.
    static const QRegularExpression blancos(QStringLiteral("\\s+"));
    const QList<std::pair<const char*, QString>> partes = {{"diagnostico", QStringLiteral("Diagnóstico")},
                                                           {"tratamiento", QStringLiteral("Tratamiento")},
                                                           {"indicaciones", QStringLiteral("Indicaciones")}};
    QStringList textos;
    for (const auto& [clave, etiqueta] : partes) {
        const QString t = texto(campo(receta, clave)).replace(blancos, QStringLiteral(" "));
        // An empty part is left out with its label. Two filled ones read like "Diagnóstico: otitis
        // Tratamiento: gotas".
        if (!t.isEmpty()) textos.append(etiqueta + QStringLiteral(": ") + t);
    }
    return textos.join(QLatin1Char(' '));
}

// Records the prescription of a sale as a consultation of the pet. It is called after the sale
// because it stores venta_id. What it cannot save is reported in avisos, so that the sale
// survives.
void guardar_receta(Database& db, const json& receta, std::optional<qint64> mascota_id, qint64 venta_id,
                    const std::optional<QString>& usuario, const QDateTime& cuando, QStringList& avisos) {
    if (!receta.is_object()) return;
    const QString motivo = texto(campo(receta, "motivo"));
    const QString exploracion = texto(campo(receta, "exploracion"));
    const QString diagnostico = texto(campo(receta, "diagnostico"));
    const QString tratamiento = texto(campo(receta, "tratamiento"));
    const QString indicaciones = texto(campo(receta, "indicaciones"));
    QString proxima = texto(campo(receta, "proxima_revision"));
    // Weight and temperature are kept as they arrived, because the store's rules read both numbers
    // and typed text.
    const json& peso = campo(receta, "peso_kg");
    const json& temperatura = campo(receta, "temperatura");
    const bool algo = !motivo.isEmpty() || !exploracion.isEmpty() || !diagnostico.isEmpty() ||
                      !tratamiento.isEmpty() || !indicaciones.isEmpty() || !vacio(peso) || !vacio(temperatura) ||
                      !proxima.isEmpty();
    // An empty form writes nothing. A doctor alone does not count as content.
    if (!algo) return;
    // A consultation needs a pet. Without one its main texts are put in the notice so they can
    // still be copied by hand.
    if (!mascota_id) {
        avisos.append(QStringLiteral("La receta no quedó en ningún expediente porque la venta no tiene mascota. %1")
                          .arg(texto_de_receta(receta))
                          .trimmed());
        return;
    }
    // A value the store would refuse is left out with a notice rather than bringing the sale down.
    std::optional<double> peso_ok, temperatura_ok;
    // Each measurement has its own try, so a bad weight does not also cost the temperature.
    try {
        peso_ok = Database::_peso_valido(variante(peso));
    } catch (const ErrorValidacion& e) {
        avisos.append(QStringLiteral("El peso de la receta no se guardó: %1").arg(e.mensaje()));
    }
    try {
        temperatura_ok = Database::_temperatura_valida(variante(temperatura));
    } catch (const ErrorValidacion& e) {
        avisos.append(QStringLiteral("La temperatura de la receta no se guardó: %1").arg(e.mensaje()));
    }
    if (!proxima.isEmpty() && (proxima.size() != 10 || !utilidades::_fecha_iso(proxima))) {
        avisos.append(QStringLiteral("La fecha de la próxima revisión no se entendió y no se guardó."));
        // Emptied after the notice; the consultation is then saved without a next date.
        proxima.clear();
    }
    std::optional<qint64> doctor_id;
    const json& doctor = campo(receta, "doctor_id");
    // Linked only if the id belongs to a stored doctor; otherwise the consultation is saved
    // without one.
    if (doctor.is_number_integer() && db.obtener_doctor(doctor.get<qint64>())) doctor_id = doctor.get<qint64>();
    // Dated with the moment of the sale on the phone, not the moment the inbox arrived, so the
    // pet's history keeps its real order.
    db.registrar_consulta(*mascota_id, {.doctor_id = doctor_id,
                                        .motivo = motivo,
                                        .peso_kg = peso_ok ? QVariant(*peso_ok) : QVariant(),
                                        .temperatura = temperatura_ok ? QVariant(*temperatura_ok) : QVariant(),
                                        .exploracion = exploracion,
                                        .diagnostico = diagnostico,
                                        .tratamiento = tratamiento,
                                        .indicaciones = indicaciones,
                                        .proxima_revision = proxima,
                                        .venta_id = venta_id,
                                        .empleado_usuario = usuario,
                                        .fecha = reloj::texto_de(cuando),
                                        .commit = false});
}

// A reference of the sale: resolved and existing, or a notice and no link.
std::optional<qint64> ligar(Database& db, const json& op, const char* clave, const QString& que,
                            const std::function<bool(qint64)>& existe, QStringList& avisos) {
    const json& ref = campo(op, clave);
    // The sale names nothing of this kind, which is normal and needs no notice.
    if (ref.is_null()) return std::nullopt;
    std::optional<qint64> id;
    try {
        id = resolver(db, ref, que);
    } catch (const ErrorValidacion& e) {
        avisos.append(QStringLiteral("%1 La venta se guardó sin ligarla a %2.").arg(e.mensaje(), que));
        return std::nullopt;
    }
    // resolver does not check an id it is given directly, and a record created earlier by uuid may
    // be gone since, so the caller's test looks for the row. The dereference is sound because
    // resolver returns an id or throws.
    if (!existe(*id)) {
        avisos.append(QStringLiteral("%1 ya no está en la computadora: la venta se guardó sin ligarla.").arg(capitalizada(que)));
        return std::nullopt;
    }
    return id;
}

// Records a sale already charged on the phone. Only what makes it unreadable refuses it: the
// payment method, the absence of lines or a bad line. The rest, from missing links to lacking
// stock or a different total, is kept and announced in avisos.
Aplicado venta(Contexto& x) {
    Database& db = x.db;
    const json& d = datos_de(x.op);
    const QString metodo = texto_libre(campo(d, "metodo_pago"));
    if (!METODOS_DE_PAGO.contains(metodo))
        rechazar(QStringLiteral("La computadora no cobra con «%1».").arg(cortar(metodo, 30)));
    const json& renglones = campo(d, "renglones");
    if (!renglones.is_array() || renglones.empty()) rechazar(QStringLiteral("La venta llegó sin nada que cobrar."));

    QStringList avisos;
    const auto cliente_id = ligar(db, x.op, "cliente", QStringLiteral("el cliente"),
                                  [&](qint64 id) { return db.obtener_cliente(id).has_value(); }, avisos);
    const auto mascota_id = ligar(db, x.op, "mascota", QStringLiteral("la mascota"),
                                  [&](qint64 id) { return db.obtener_mascota(id).has_value(); }, avisos);
    const auto cita_id = ligar(db, x.op, "cita", QStringLiteral("la cita"),
                               [&](qint64 id) { return db.obtener_cita(id).has_value(); }, avisos);

    // Built whole before anything is written, so a bad last line refuses the sale without a
    // half-made record.
    Carrito carrito;
    bool con_receta = false;
    for (const json& e : renglones) {
        RenglonDelTelefono r = renglon_de_venta(db, e, x.usuario, avisos);
        con_receta = con_receta || r.controlado;
        carrito.append(std::move(r.renglon));
    }

    // Two lines of one product may fit apart and not together: the stock is held against their sum.
    QList<qint64> orden;
    // vendidos is sorted by product id, so orden remembers the order of first appearance and the
    // notices follow the lines of the sale.
    QMap<qint64, qint64> vendidos;
    for (const Renglon& r : carrito) {
        // Services, free lines and products that were not found have no stock to compare.
        if (!r.producto_id) continue;
        if (!vendidos.contains(*r.producto_id)) orden.append(*r.producto_id);
        vendidos[*r.producto_id] += r.cantidad;
    }
    for (const qint64 pid : orden) {
        const auto p = db.obtener_producto(pid);
        if (!p || !p->flag(QStringLiteral("controla_stock"))) continue;
        // Read before registrar_venta, so it is the stock before this sale. With 5 pieces and two
        // lines of 3, each line fits but the sum of 6 does not, and one notice says that 6 were
        // sent and 5 were there.
        const qint64 stock = p->entero(QStringLiteral("stock"));
        if (stock < vendidos[pid])
            avisos.append(QStringLiteral("De «%1» se vendieron %2 y en la computadora había %3: la existencia quedó en 0. "
                                         "Conviene contarlo.")
                              .arg(p->texto(QStringLiteral("nombre")))
                              .arg(vendidos[pid])
                              .arg(stock));
    }

    double suma = 0;
    for (const Renglon& r : carrito) suma += r.cantidad * r.precio_unitario;
    // Rounded to whole units, halves upwards: 149.50 gives 150 and 149.49 gives 149.
    const double total = std::floor(suma + 0.5);
    const json& del_telefono = campo(d, "total");
    // The tolerance of half a cent absorbs the error of adding doubles; any real difference is
    // announced. The total from the lines is the one that counts.
    if (del_telefono.is_number() && std::fabs(del_telefono.get<double>() - total) > 0.005)
        avisos.append(QStringLiteral("El teléfono cobró %1 y los renglones suman %2: se guardó lo de los renglones.")
                          .arg(pesos(del_telefono.get<double>()), pesos(total)));

    // Outside cash, what was received is exactly the total. In cash it is at least the total, so
    // the change cannot come out negative.
    double recibido = total;
    if (metodo == QStringLiteral("Efectivo")) {
        try {
            recibido = std::max(dinero(campo(d, "recibido"), QStringLiteral("lo recibido")), total);
        } catch (const ErrorValidacion&) {
            // Unreadable: the phone received at least what it charged.
        }
    }
    QString nombre_cliente = cortar(texto(campo(d, "nombre_cliente")), 120);
    // The name typed on the phone has priority; the linked client fills it in only when there is
    // none.
    if (nombre_cliente.isEmpty() && cliente_id)
        if (const auto c = db.obtener_cliente(*cliente_id)) nombre_cliente = c->texto(QStringLiteral("nombre"));

    const qint64 venta_id = db.registrar_venta(
        carrito, metodo, nombre_cliente.isEmpty() ? CLIENTE_SIN_FICHA : nombre_cliente, recibido,
        {.empleado_usuario = x.usuario,
         .tipo_venta = con_receta ? QStringLiteral("CON_RECETA") : QStringLiteral("SIN_RECETA"),
         .cliente_id = cliente_id,
         .mascota_id = mascota_id,
         .commit = false,
         .precios_fijos = true,
         .permitir_sin_stock = true,
         // Charged on the phone already: refusing it would lose the sale; the notice asks for the prescription.
         .receta_pendiente = true});

    const QDateTime cuando = momento(x.op);
    // After the sale, because the consultation stores its id, and in the same savepoint, so
    // neither can stay without the other.
    guardar_receta(db, campo(d, "receta"), mascota_id, venta_id, x.usuario, cuando, avisos);

    if (cita_id) {
        // Read again here so the state tested is the one in force now. Only a scheduled
        // appointment becomes attended, and one in another state stays as it is while the sale
        // keeps its place.
        const auto c = db.obtener_cita(*cita_id);
        const QString estado = c ? c->texto(QStringLiteral("estado")) : QString();
        if (estado == PROGRAMADA)
            db.cambiar_estado_cita(*cita_id, QStringLiteral("Atendida"),
                                   {.empleado_usuario = x.usuario, .venta_id = venta_id, .commit = false});
        else
            avisos.append(
                QStringLiteral("En la computadora la cita ya decía «%1»: la venta se guardó sin cambiarla.").arg(estado));
    }

    // Put together for the ledger and the answer: amount and method, then client, pet and receipt
    // number as far as they are known.
    QString detalle = QStringLiteral("cobró %1 (%2)").arg(pesos(total), metodo.toLower());
    if (!nombre_cliente.isEmpty()) detalle += QStringLiteral(" a %1").arg(nombre_cliente);
    if (mascota_id)
        if (const auto m = db.obtener_mascota(*mascota_id))
            detalle += QStringLiteral(" por %1").arg(m->texto(QStringLiteral("nombre")));
    detalle += QStringLiteral("; venta #%1").arg(venta_id);
    const QString folio = cortar(texto(campo(d, "folio")), 40);
    if (!folio.isEmpty())
        detalle += QStringLiteral(", comprobante %1 del %2").arg(folio, cuando.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    return {QStringLiteral("ventas"), venta_id, detalle, avisos};
}

// ---- products

Aplicado producto_nuevo(Contexto& x) {
    Database& db = x.db;
    const json& d = datos_de(x.op);
    // The texts are cut to fixed lengths before use, so the code looked up below is the same one
    // that would be stored.
    const QString nombre = cortar(texto(campo(d, "nombre")), 150);
    const QString codigo = cortar(texto(campo(d, "codigo")), 60);
    if (nombre.isEmpty()) rechazar(QStringLiteral("El nombre del producto es obligatorio."));
    if (codigo.isEmpty()) rechazar(QStringLiteral("El código del producto es obligatorio."));
    // Not a refusal: the result is con_aviso with the id of the existing product. Later operations
    // that name the uuid of this one, such as a stock entry, are thereby applied to that product.
    if (const auto existente = db.producto_por_codigo_cualquiera(codigo))
        return {QStringLiteral("productos"),
                existente->entero(QStringLiteral("id")),
                {},
                {QStringLiteral("Ya había un producto con el código %1 en la computadora: «%2». Se usó ése y su "
                                "existencia se quedó como estaba allá.")
                     .arg(codigo, existente->texto(QStringLiteral("nombre")))}};
    QString categoria = cortar(texto(campo(d, "categoria")), 80);
    // Takes the spelling of an equivalent category already in use, so one category does not appear
    // twice. Without an equivalent the phone's text goes in as a new one.
    if (!categoria.isEmpty())
        categoria = catalogo_comun::categoria_equivalente(categoria, catalogo_comun::categorias_disponibles(db))
                        .value_or(categoria);
    // Only an explicit false turns stock control off; a missing member leaves it on. The alert
    // works the same way but also needs stock control.
    const bool controla = campo(d, "controla_stock") != json(false);
    const bool alerta = controla && campo(d, "alerta_stock") != json(false);
    // Without stock control the phone's figure is not even read, so a bad one cannot refuse the
    // product.
    const qint64 stock = controla ? entero_no_negativo(campo(d, "stock"), QStringLiteral("la existencia")) : 0;
    const qint64 minimo = alerta ? entero_no_negativo(campo(d, "stock_minimo"), QStringLiteral("el mínimo")) : 0;
    // The cost may be missing and is then 0; the selling price on the next line may not.
    const json& costo_json = campo(d, "precio_costo");
    const double costo = vacio(costo_json) ? 0.0 : dinero(costo_json, QStringLiteral("el costo"));
    const double precio = dinero(campo(d, "precio_venta"), QStringLiteral("el precio de venta"));
    const qint64 id = db.agregar_producto(codigo, nombre, QString(), categoria, costo, precio, stock, minimo, QString(),
                                          QString(), QString(),
                                          {.es_controlado = campo(d, "es_controlado") == json(true),
                                           .controla_stock = controla,
                                           .alerta_stock = alerta,
                                           .commit = false});
    const QString existencia =
        controla ? QStringLiteral("%1 en existencia").arg(stock) : QStringLiteral("sin contar piezas");
    return {QStringLiteral("productos"), id,
            QStringLiteral("dio de alta el producto %1 (código %2, %3)").arg(nombre, codigo, existencia), {}};
}

Aplicado producto_entrada(Contexto& x) {
    Database& db = x.db;
    const qint64 id = resolver_obligatorio(db, campo(x.op, "producto"), QStringLiteral("el producto"));
    const auto p = db.obtener_producto(id);
    if (!p) rechazar(QStringLiteral("Ese producto ya no está en la computadora."));
    const QString nombre = p->texto(QStringLiteral("nombre"));
    // Adding pieces to a product whose pieces are not counted would mean nothing, so the entry is
    // refused with the reason.
    if (!p->flag(QStringLiteral("controla_stock")))
        rechazar(QStringLiteral("«%1» no lleva cuenta de piezas en la computadora («Omitir stock»): no se le suman "
                                "entradas.")
                     .arg(nombre));
    const json& d = datos_de(x.op);
    const int n = cantidad(campo(d, "cantidad"), QStringLiteral("la cantidad"));
    QString motivo = cortar(texto(campo(d, "motivo")), 200);
    if (motivo.isEmpty()) motivo = QStringLiteral("Entrada desde la app Tazumi");
    // Goes through the inventory movements and not through a direct change of the figure, so the
    // entry keeps its reason and its user.
    db.registrar_movimiento_inventario(id, QStringLiteral("ENTRADA"), n, motivo, x.usuario, {.commit = false});
    Aplicado r{QStringLiteral("productos"), id,
               QStringLiteral("sumó %1 a la existencia de %2 (%3)").arg(n).arg(nombre, motivo), {}};
    // A product withdrawn from sale still takes the entry; the notice lets someone at the computer
    // decide what to do with it.
    if (!p->flag(QStringLiteral("activo")))
        r.avisos.append(QStringLiteral("«%1» está dado de baja en la computadora; la entrada se sumó igual.").arg(nombre));
    return r;
}

using Aplicador = Aplicado (*)(Contexto&);

const QMap<QString, Aplicador>& aplicadores() {
    // Look a kind up with contains before using value: for an unknown key value gives a null
    // pointer, and calling it would crash.
    static const QMap<QString, Aplicador> tabla = {
        {QStringLiteral("cliente_nuevo"), &cliente_nuevo},
        {QStringLiteral("cliente_modificado"), &cliente_modificado},
        {QStringLiteral("mascota_nueva"), &mascota_nueva},
        {QStringLiteral("mascota_modificada"), &mascota_modificada},
        {QStringLiteral("cita_nueva"), &cita_nueva},
        {QStringLiteral("cita_movida"), &cita_movida},
        {QStringLiteral("cita_estado"), &cita_estado},
        {QStringLiteral("venta"), &venta},
        {QStringLiteral("producto_nuevo"), &producto_nuevo},
        {QStringLiteral("producto_entrada"), &producto_entrada}};
    return tabla;
}

// ---------------------------------------------------------------- one operation

json item(const QString& uuid, const QString& resultado, std::optional<qint64> id, const QString& mensaje) {
    // The shape of one line of the answer. id is null whenever the operation left no record to
    // point at.
    return json{{"uuid", s(uuid)},
                {"resultado", s(resultado)},
                {"id", id ? json(*id) : json(nullptr)},
                {"mensaje", s(mensaje)}};
}

struct Bandeja {
    // What the whole inbox shares. usuario is filled only after it has been checked against the
    // employees, and hoy is fixed once for all its operations.
    std::optional<QString> telefono{};
    std::optional<QString> usuario{};
    QDate hoy{};
};

QString firma(const Bandeja& b) {
    // Opens the detail kept in the ledger, so a change made from a phone can be told from one made
    // at the computer. The text that goes back to the phone leaves it out.
    return b.telefono ? QStringLiteral("Desde el teléfono de %1: ").arg(*b.telefono) : QStringLiteral("Desde un teléfono: ");
}

// The operations of one inbox share one write transaction, each inside its own savepoint: one commit
// (and disk sync) for many operations. The transaction is committed once it has held the write lock
// LOTE_MILISEGUNDOS, and a writer waiting meanwhile (a sale at the counter) takes the lock before the
// next batch does, so the counter never waits longer than about one batch for a phone's inbox.
constexpr int LOTE_MILISEGUNDOS = 100;

class Lote {
public:
    // Opens nothing yet; the first empezar takes the lock, so an empty inbox does not hold up
    // anyone.
    explicit Lote(Database& db) : db_(db) {}
    ~Lote() {
        // Reached without confirmar() only through an exception already being handled: what the open
        // transaction holds is committed if the engine still can, as each operation's commit used to be.
        try {
            // Only whole operations are in the transaction by now: aplicar_una has already gone
            // back to the savepoint of the one that failed.
            if (db_.abierta() && db_.escritura_abierta()) db_.confirmar_escritura();
        } catch (...) {
        }
    }
    Lote(const Lote&) = delete;
    Lote& operator=(const Lote&) = delete;

    // The write lock before the operation's first read: the counter cannot change a record between what
    // it reads (ledger, shift, the values a merge compares) and what it writes.
    void empezar() {
        // The transaction may still be open from the previous operation. The clock starts when the
        // lock is taken, so the limit measures how long others have been waiting and not the
        // length of one operation.
        if (!db_.escritura_abierta()) {
            db_.reservar_escritura();
            desde_ = std::chrono::steady_clock::now();
        }
        // Inside the transaction, so that undoing one operation leaves the earlier ones of the
        // batch in place.
        db_.abrir_punto_movil();
    }
    void terminar() {
        // The operation's work joins the transaction but is not committed yet. With operations of
        // 30 ms, the third ends at 90 and the batch goes on; the fourth ends at 120 and commits.
        db_.soltar_punto_movil();
        if (std::chrono::steady_clock::now() - desde_ >= std::chrono::milliseconds(LOTE_MILISEGUNDOS)) confirmar();
    }
    // Called from the catch blocks, where a second exception would hide the first, hence noexcept.
    // It returns to the savepoint and leaves the batch running.
    void deshacer() noexcept { db_.deshacer_punto_movil(); }
    void confirmar() {
        // Nothing is open when the last operation already closed the batch, or when none opened
        // one.
        if (!db_.escritura_abierta()) return;
        db_.confirmar_escritura();
        // After the commit, when the lock is free for whoever waits. Yielding earlier would give
        // nothing away.
        db_.ceder_escritura();
    }

private:
    Database& db_;
    std::chrono::steady_clock::time_point desde_{};
};

// A refusal's ledger row goes into the batch after the operation's own work was undone.
json rechazada(Database& db, Lote& lote, const QString& uuid, const QString& tipo, const Bandeja& b,
               const QString& mensaje) {
    // A new savepoint, since the one of the refused operation is gone. The row makes the refusal
    // final: the same uuid will get this answer again and not a second try.
    lote.empezar();
    try {
        db.anotar_movil_operacion(uuid, cortar(tipo, 40), RECHAZADA,
                                  {.telefono = b.telefono, .mensaje = mensaje, .commit = false});
    } catch (...) {
        // If not even the refusal can be written, the store itself is failing. The error goes up
        // and ends the inbox.
        lote.deshacer();
        throw;
    }
    lote.terminar();
    return item(uuid, RECHAZADA, std::nullopt, mensaje);
}

json aplicar_en_el_lote(Database& db, const json& op, const QString& uuid, const QString& tipo, bool tipo_es_texto,
                        const Bandeja& b) {
    // The ledger comes before anything else. A phone that lost the answer sends the same operation
    // again and gets the stored result, so a sale is not charged twice. The mark repetida keeps it
    // out of resumen and hubo_cambios.
    if (const auto previa = db.movil_operacion(uuid)) {
        json r = item(uuid, previa->texto(QStringLiteral("resultado")), previa->entero_opt(QStringLiteral("entidad_id")),
                      previa->texto(QStringLiteral("mensaje")));
        r["repetida"] = true;
        return r;
    }
    // The text alone is not enough: texto_libre also gives a text for a number or an object, so
    // the original type is checked as well.
    if (!tipo_es_texto || !aplicadores().contains(tipo)) {
        const QString mensaje =
            QStringLiteral("La computadora no sabe hacer «%1». Hay que actualizar el sistema.").arg(cortar(tipo, 40));
        QString tipo_guardado = cortar(tipo, 40);
        // The ledger row gets a visible mark when the kind came empty.
        if (tipo_guardado.isEmpty()) tipo_guardado = QStringLiteral("?");
        db.anotar_movil_operacion(uuid, tipo_guardado, INVALIDA,
                                  {.telefono = b.telefono, .mensaje = mensaje, .commit = false});
        return item(uuid, INVALIDA, std::nullopt, mensaje);
    }
    // Returns before a ledger row is written, so the sale stays pending on the phone and is tried
    // again under the same uuid. It comes after the ledger check, so a sale already applied is
    // answered even with the register closed.
    if (tipo == QStringLiteral("venta") && !db.turno_abierto()) return item(uuid, EN_ESPERA, std::nullopt, MENSAJE_SIN_TURNO);
    Contexto x{db, op, b.usuario, b.hoy};
    // Anything thrown in here passes through to aplicar_una, which undoes the savepoint.
    const Aplicado a = aplicadores().value(tipo)(x);
    const QString resultado = a.avisos.isEmpty() ? APLICADA : CON_AVISO;
    const QString mensaje = a.avisos.join(QLatin1Char(' '));
    // Written in the same savepoint as the applier's changes: there can be no change without its
    // row, which would be applied again, nor a row without its change.
    db.anotar_movil_operacion(uuid, tipo, resultado,
                              {.entidad = a.entidad,
                               .entidad_id = a.id,
                               .telefono = b.telefono,
                               .detalle = a.detalle.isEmpty() ? std::optional<QString>() : firma(b) + a.detalle,
                               .empleado_usuario = b.usuario,
                               .mensaje = mensaje,
                               .commit = false});
    json r = item(uuid, resultado, a.id, mensaje);
    // The text for the phone, without the opening words of firma. It is missing when the operation
    // had nothing to do.
    if (!a.detalle.isEmpty()) r["texto"] = s(a.detalle);
    return r;
}

// Runs one operation from savepoint to answer. Refusals of its data become an answer and the inbox
// goes on; any other exception ends it.
json aplicar_una(Database& db, Lote& lote, const json& op, const Bandeja& b) {
    const json& uuid_json = campo(op, "uuid");
    const QString uuid = uuid_json.is_string() ? q(uuid_json.get<std::string>()) : QString();
    // Without a usable uuid there is no key for the ledger, so it is answered at once and nothing
    // is opened or recorded. The length is counted in characters, from 8 to 64.
    if (!op.is_object() || !uuid_json.is_string() || largo(uuid) < 8 || largo(uuid) > 64)
        return item(uuid, INVALIDA, std::nullopt, SIN_IDENTIFICADOR);
    const QString tipo = texto_libre(campo(op, "tipo"));
    const bool tipo_es_texto = campo(op, "tipo").is_string();
    lote.empezar();
    json r;
    try {
        r = aplicar_en_el_lote(db, op, uuid, tipo, tipo_es_texto, b);
    } catch (const ErrorIntegridad&) {
        // The store refused a link to a row that does not exist. In each of these branches the
        // undo comes first, so the refusal is recorded without traces of the failed work.
        lote.deshacer();
        return rechazada(db, lote, uuid, tipo, b, NOMBRA_LO_QUE_NO_ESTA);
    } catch (const ErrorValidacion& e) {
        lote.deshacer();
        return rechazada(db, lote, uuid, tipo, b, e.mensaje());
    } catch (const Incompleta&) {
        lote.deshacer();
        return rechazada(db, lote, uuid, tipo, b, LLEGO_INCOMPLETA);
    } catch (const json::exception&) {
        lote.deshacer();
        return rechazada(db, lote, uuid, tipo, b, LLEGO_INCOMPLETA);
    } catch (...) {
        // A storage failure ends the inbox; the operations before this one stay (the batch is committed
        // on the way out, by Lote).
        lote.deshacer();
        throw;
    }
    // Outside the try, so a failure to release or commit is not mistaken for a refusal of the
    // data.
    lote.terminar();
    return r;
}

// Only a user name some employee (active or not) has: an invented name must not reach the audit log.
std::optional<QString> usuario_valido(Database& db, const json& valor) {
    // Cut before the comparison, so only user names of up to 80 characters can match. No match
    // gives no user rather than an error, and the operations are then applied without one.
    const QString u = cortar(texto_libre(valor), 80);
    if (u.isEmpty()) return std::nullopt;
    for (const Fila& e : db.listar_empleados())
        if (e.texto(QStringLiteral("usuario")) == u) return u;
    return std::nullopt;
}

}  // namespace

// The day the phone created the operation, held between hoy less DIAS_SIN_RED and hoy. The
// appointment appliers hand it to the store as desde, so something booked offline days ago is
// measured against its own day and not against today.
QDate _desde(const json& operacion, const QDate& hoy) {
    const json& creada = campo(operacion, "creada");
    std::optional<QDate> dia;
    if (creada.is_string()) dia = dia_de(q(creada.get<std::string>()));
    QDate d = dia.value_or(hoy);
    // A creation date of tomorrow, from a phone clock that runs ahead, counts as today. A missing
    // or unreadable one has already become today above.
    if (d > hoy) d = hoy;
    // A very old or wrong date does not open the past without limit; it is brought up to the
    // earliest day allowed.
    if (d < hoy.addDays(-DIAS_SIN_RED)) d = hoy.addDays(-DIAS_SIN_RED);
    return d;
}

json aplicar_bandeja(Database& db, const json& datos, std::optional<QDate> hoy) {
    // campo gives null when datos is not an object, so this line is harmless before the check that
    // follows.
    const json& operaciones = campo(datos, "operaciones");
    if (!datos.is_object() || !operaciones.is_array()) rechazar(MENSAJE_NO_ES_BANDEJA);
    Bandeja b;
    // Fixed once, so an inbox that runs past midnight is judged by a single day.
    b.hoy = hoy.value_or(reloj::hoy());
    const QString telefono = cortar(texto_libre(campo(datos, "telefono")), 80);
    if (!telefono.isEmpty()) b.telefono = telefono;
    // An unknown user does not refuse the inbox; its operations are stored with no user.
    b.usuario = usuario_valido(db, campo(datos, "usuario"));
    json procesadas = json::array();
    // Declared before the loop so that its destructor runs if an operation throws, and the
    // operations finished before that are kept.
    Lote lote(db);
    // One by one and in the order received: a pet may refer to the client created just before it.
    for (const json& op : operaciones) procesadas.push_back(aplicar_una(db, lote, op, b));
    // Before the answer is built: the phone must not hear "applied" about something that could
    // still fail to reach the disk.
    lote.confirmar();
    // Taken before procesadas is moved into the answer and left empty.
    const QString linea = resumen(procesadas);
    return json{{"procesadas", std::move(procesadas)}, {"resumen", s(linea)}};
}

QString resumen(const json& procesadas) {
    struct Palabra {
        // A reference to one of the global result codes, which outlive this list.
        const QString& codigo;
        QString singular;
        QString plural;
    };
    // The order of this list is the order of the sentence. With three applied and one with notice
    // it reads "3 aplicadas, 1 con aviso".
    const QList<Palabra> palabras = {{APLICADA, QStringLiteral("aplicada"), QStringLiteral("aplicadas")},
                                     {CON_AVISO, QStringLiteral("con aviso"), QStringLiteral("con aviso")},
                                     {RECHAZADA, QStringLiteral("rechazada"), QStringLiteral("rechazadas")},
                                     {INVALIDA, QStringLiteral("inválida"), QStringLiteral("inválidas")},
                                     {EN_ESPERA, QStringLiteral("en espera"), QStringLiteral("en espera")}};
    QMap<QString, int> cuenta;
    // Anything but an array counts as no operations. Repeated ones are skipped, since they were
    // counted when they first arrived.
    if (procesadas.is_array())
        for (const json& i : procesadas)
            if (campo(i, "repetida") != json(true)) ++cuenta[texto_libre(campo(i, "resultado"))];
    QStringList partes;
    for (const Palabra& p : palabras) {
        // A result that did not occur gives 0 and is left out.
        const int n = cuenta.value(p.codigo);
        if (n > 0) partes.append(QStringLiteral("%1 %2").arg(n).arg(n == 1 ? p.singular : p.plural));
    }
    // An inbox that was empty or held only repetitions still gets a readable answer.
    return partes.isEmpty() ? QStringLiteral("nada nuevo") : partes.join(QStringLiteral(", "));
}

// Tells from an answer of aplicar_bandeja whether the data changed. con_aviso counts because it
// was applied too; refusals, invalid operations and waiting sales left the business data as it
// was.
bool hubo_cambios(const json& acuse) {
    const json& procesadas = campo(acuse, "procesadas");
    if (!procesadas.is_array()) return false;
    for (const json& i : procesadas) {
        // Its changes were made the first time it arrived.
        if (campo(i, "repetida") == json(true)) continue;
        const json& r = campo(i, "resultado");
        if (r == s(APLICADA) || r == s(CON_AVISO)) return true;
    }
    return false;
}

}  // namespace movil
