/*
 * Keeps settings as text in the config table, one row per key. Reads and writes go through
 * get_config and set_config, which query the table each time and hold no copy in memory.
 * Structured settings are stored as JSON text: _json_texto writes it and leer_json parses it back,
 * and each getter then checks the shape it got. Lists are stored whole, so adding a category reads
 * the list, appends to it and writes it all again.
 */
#include "store/database.h"

#include <nlohmann/json.hpp>

#include <cmath>

using nlohmann::json;

namespace database {

// Each inner pair starts with a string, which makes nlohmann build an object; one entry of another
// shape would turn the whole value into an array.
const json TICKET_CONFIG_DEFAULT = {
    {"fuente_familia", "Courier New"}, {"fuente_tamano", 20},          {"mostrar_logo", true}, {"negrita", false},
    {"campos_extra", json::array()},   {"ancho_papel_px", 576},        {"escala_contenido", 100},
};

namespace {

// Recurses by hand because dump's compact form puts no space after separators: here {"a":[1,2]}
// comes out as {"a": [1, 2]}. Invalid UTF-8 is replaced instead of throwing.
void escribir_json(const json& v, bool ascii, std::string& salida) {
    if (v.is_object()) {
        salida += '{';
        bool primero = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!primero) salida += ", ";
            primero = false;
            salida += json(it.key()).dump(-1, ' ', ascii, json::error_handler_t::replace);
            salida += ": ";
            escribir_json(it.value(), ascii, salida);
        }
        salida += '}';
    } else if (v.is_array()) {
        salida += '[';
        bool primero = true;
        for (const auto& e : v) {
            if (!primero) salida += ", ";
            primero = false;
            escribir_json(e, ascii, salida);
        }
        salida += ']';
    } else {
        salida += v.dump(-1, ' ', ascii, json::error_handler_t::replace);
    }
}

// Stored JSON is read leniently: anything unreadable is "nothing" and each reader falls back.
json leer_json(const QString& texto) {
    // A failed parse, empty text included, gives a discarded value that is neither object nor
    // array, so the callers' type tests cover it.
    return json::parse(texto.toStdString(), nullptr, /*allow_exceptions=*/false);
}

QString texto_de(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QString _json_texto(const json& valor, bool ascii) {
    std::string salida;
    escribir_json(valor, ascii, salida);
    return QString::fromStdString(salida);
}

}  // namespace database

QString Database::get_config(const QString& clave, const QString& defecto) {
    const auto fila = conn.consultar_uno(QStringLiteral("SELECT valor FROM config WHERE clave = ?"), {clave});
    if (!fila) return defecto;
    // The default stands in only for a missing row; a stored empty text does not bring it back.
    return fila->texto(QStringLiteral("valor"));
}

void Database::set_config(const QString& clave, const QString& valor) {
    _escritura(true, [&] {
        // ON CONFLICT needs a unique constraint on clave, or SQLite rejects the statement.
        conn.ejecutar(QStringLiteral("INSERT INTO config (clave, valor) VALUES (?, ?) "
                                     "ON CONFLICT(clave) DO UPDATE SET valor = excluded.valor"),
                      {clave, valor});
    });
}

double Database::costo_consulta() {
    bool ok = false;
    const double valor = get_config(QStringLiteral("costo_consulta")).trimmed().toDouble(&ok);
    return ok && std::isfinite(valor) && valor > 0 ? valor : 0.0;
}

json Database::get_ticket_config() {
    json config = database::TICKET_CONFIG_DEFAULT;
    const json guardado = database::leer_json(get_config(QStringLiteral("ticket_config")));
    // The merge is shallow: a stored {"fuente_tamano": 24} changes that key alone, while a stored
    // campos_extra replaces the whole array. Unknown keys and value types pass unchecked.
    if (guardado.is_object())
        for (auto it = guardado.begin(); it != guardado.end(); ++it) config[it.key()] = it.value();
    return config;
}

void Database::set_ticket_config(const json& config) {
    set_config(QStringLiteral("ticket_config"), database::_json_texto(config, true));
}

// The result has exactly three entries, and position matters: a stored ["a", 5] gives "a", "", "".
QStringList Database::get_notas_personalizadas() {
    QStringList notas;
    const json guardado = database::leer_json(get_config(QStringLiteral("notas_personalizadas")));
    if (guardado.is_array())
        for (const auto& e : guardado) {
            if (notas.size() == 3) break;
            // A note is text; any other stored value is an empty note.
            notas.append(e.is_string() ? database::texto_de(e.get<std::string>()) : QString());
        }
    while (notas.size() < 3) notas.append(QString());
    return notas;
}

void Database::set_notas_personalizadas(const QStringList& notas) {
    json arreglo = json::array();
    for (const QString& n : notas.mid(0, 3)) arreglo.push_back(n.toStdString());
    set_config(QStringLiteral("notas_personalizadas"), database::_json_texto(arreglo, true));
}

QStringList Database::listar_categorias_propias() {
    QStringList categorias;
    const json guardado = database::leer_json(get_config(CLAVE_CONFIG_CATEGORIAS));
    if (!guardado.is_array()) return categorias;
    for (const auto& e : guardado) {
        // Unusable entries are skipped, not blanked as in the notes, and the next
        // agregar_categoria_propia drops them from storage.
        if (!e.is_string()) continue;
        const QString nombre = database::texto_de(e.get<std::string>());
        if (!nombre.trimmed().isEmpty()) categorias.append(nombre);
    }
    return categorias;
}

QString Database::agregar_categoria_propia(const QString& nombre, const QStringList& existentes) {
    const QString limpio = nombre.trimmed();
    if (limpio.isEmpty()) throw ErrorValidacion(QStringLiteral("Escribe el nombre de la categoría."));
    // Counted in characters (code points), not UTF-16 units.
    if (limpio.toUcs4().size() > 30)
        throw ErrorValidacion(QStringLiteral("El nombre de la categoría es demasiado largo (máximo 30 caracteres)."));
    const QString clave = database::_clave_comparacion(limpio);
    QStringList propias = listar_categorias_propias();
    // The cast gives both pointers one type, which the braced list needs. Names are compared by
    // key, and the message shows the existing spelling.
    for (const QStringList* lista : {&existentes, static_cast<const QStringList*>(&propias)})
        for (const QString& ya : *lista)
            if (database::_clave_comparacion(ya) == clave)
                throw ErrorValidacion(QStringLiteral("La categoría «%1» ya existe.").arg(ya));
    propias.append(limpio);
    json arreglo = json::array();
    for (const QString& c : propias) arreglo.push_back(c.toStdString());
    set_config(CLAVE_CONFIG_CATEGORIAS, database::_json_texto(arreglo, false));
    return limpio;
}
