/*
 * Checks the settings kept as key and text pairs in the config table, and the three values stored
 * there as JSON: ticket settings, notes and the shop's own product categories. Reads are tested by
 * writing raw text under a key, damaged text included, and asking the store for the value, which
 * falls back to defaults or drops unusable entries. Writes are tested the other way round, by
 * comparing the exact text they leave. Other tests cover commits, a locked file and a closed
 * database, with a second connection where committed data or a lock is needed.
 */
#include "store/acceso_conexion.h"
#include "comun/bd_temporal.h"
#include "comun/mensajes.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

class Config : public BdTemporal {
protected:
    // Counts on the table itself, because get_config returns one value and would not reveal a
    // duplicate row.
    qint64 filas_de(const QString& clave) {
        return conexion_de(*db).escalar(QStringLiteral("SELECT COUNT(*) FROM config WHERE clave = ?"), {clave}).toLongLong();
    }
    // Goes around the store's setters so that text they would not produce can be stored. It
    // commits at once, leaving no transaction open for the call under test.
    void guardar_crudo(const QString& clave, const QString& valor) {
        conexion_de(*db).ejecutar(QStringLiteral("INSERT OR REPLACE INTO config (clave, valor) VALUES (?, ?)"), {clave, valor});
        conexion_de(*db).commit();
    }
};

TEST_F(Config, GetConfigDevuelveDefectoYSetConfigSobrescribe) {
    EXPECT_EQ(db->get_config(QStringLiteral("nunca")), QString());
    EXPECT_EQ(db->get_config(QStringLiteral("nunca"), QStringLiteral("gris")), QStringLiteral("gris"));
    db->set_config(QStringLiteral("color_sistema"), QStringLiteral("#111111"));
    db->set_config(QStringLiteral("color_sistema"), QStringLiteral("#222222"));
    // The second write replaced the first instead of adding a row.
    EXPECT_EQ(filas_de(QStringLiteral("color_sistema")), 1);
    EXPECT_EQ(db->get_config(QStringLiteral("color_sistema"), QStringLiteral("x")), QStringLiteral("#222222"));
    // A stored empty text is a value, not an absence.
    db->set_config(QStringLiteral("vacio"), QString(""));
    // QString() compares equal to an empty text, so what matters here is that the default "x" does
    // not come back.
    EXPECT_EQ(db->get_config(QStringLiteral("vacio"), QStringLiteral("x")), QString());
}

TEST_F(Config, SetConfigConfirmaAlInstanteYLoPendiente) {
    conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO config (clave, valor) VALUES ('pendiente', '1')"));
    // The raw insert leaves a transaction open; without that, the rest of the test would prove
    // nothing about pending work.
    ASSERT_TRUE(conexion_de(*db).en_transaccion());
    db->set_config(QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
    // Another connection sees only committed data, so finding both keys shows that set_config
    // committed the earlier insert along with its own.
    auto otra = otra_conexion();
    EXPECT_EQ(otra->get_config(QStringLiteral("a")), QStringLiteral("b"));
    EXPECT_EQ(otra->get_config(QStringLiteral("pendiente")), QStringLiteral("1"));
}

TEST_F(Config, SetConfigConElArchivoBloqueadoEsErrorDeAlmacen) {
    auto otra = otra_conexion();
    // Without a wait, the locked write fails at once instead of holding up the test.
    conexion_de(*db).ejecutar_script(QStringLiteral("PRAGMA busy_timeout = 0"));
    // Takes SQLite's single write lock from the other connection, which blocks writers but still
    // lets this one read.
    conexion_de(*otra).ejecutar_script(QStringLiteral("BEGIN IMMEDIATE"));
    EXPECT_THROW(db->set_config(QStringLiteral("a"), QStringLiteral("b")), ErrorOperacional);
    // A failed write must not leave a transaction open, or later writes would join it unnoticed.
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
    conexion_de(*otra).rollback();
    EXPECT_EQ(db->get_config(QStringLiteral("a"), QStringLiteral("nada")), QStringLiteral("nada"));
}

TEST_F(Config, CerradaFallaConErrorDeBaseCerrada) {
    db->close();
    EXPECT_THROW(db->get_config(QStringLiteral("a")), ErrorBaseCerrada);
    EXPECT_THROW(db->set_config(QStringLiteral("a"), QStringLiteral("b")), ErrorBaseCerrada);
}

TEST(JsonTexto, SeparadoresYEscapes) {
    const struct {
        json valor;
        bool ascii;
        std::string esperado;
    } casos[] = {
        {json::array({"a", "b", 1}), true, R"(["a", "b", 1])"},
        {json::array(), true, "[]"},
        {json::object(), true, "{}"},
        {json{{"b", 1}, {"a", json::array({true, nullptr})}}, true, R"({"a": [true, null], "b": 1})"},
        {json::array({"Antibiótico"}), true, R"(["Antibi\u00f3tico"])"},
        {json::array({"Antibiótico"}), false, "[\"Antibiótico\"]"},
        {json::array({"🐶"}), true, R"(["\ud83d\udc36"])"},
        {json::array({"a\"b\\c\nd"}), false, R"(["a\"b\\c\nd"])"},
        {json::array({1.5, 100.0}), true, "[1.5, 100.0]"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(database::_json_texto(c.valor, c.ascii).toStdString(), c.esperado) << c.esperado;
}

TEST_F(Config, TicketConfigPorDefectoYMezcla) {
    EXPECT_EQ(db->get_ticket_config(), database::TICKET_CONFIG_DEFAULT);
    const json d = database::TICKET_CONFIG_DEFAULT;
    EXPECT_EQ(d["fuente_familia"], "Courier New");
    EXPECT_EQ(d["fuente_tamano"], 20);
    EXPECT_EQ(d["mostrar_logo"], true);
    EXPECT_EQ(d["negrita"], false);
    EXPECT_EQ(d["campos_extra"], json::array());
    EXPECT_EQ(d["ancho_papel_px"], 576);
    EXPECT_EQ(d["escala_contenido"], 100);

    // A stored object is laid over the defaults: its keys win, missing ones are filled in, and
    // unknown ones such as "otro" are kept. Text that is not JSON, or is JSON but not an object,
    // gives the plain defaults.
    const struct {
        const char* guardado;
        json esperado;
    } casos[] = {
        {R"({"negrita": true})", [&] { json j = d; j["negrita"] = true; return j; }()},
        {"esto no es json", d},
        {"", d},
        {"[1, 2]", d},
        {"\"texto\"", d},
        {R"({"campos_extra": [{"texto": "Gracias", "posicion": "final"}], "otro": 7})",
         [&] {
             json j = d;
             j["campos_extra"] = json::array({{{"texto", "Gracias"}, {"posicion", "final"}}});
             j["otro"] = 7;
             return j;
         }()},
    };
    for (const auto& c : casos) {
        guardar_crudo(QStringLiteral("ticket_config"), QString::fromUtf8(c.guardado));
        EXPECT_EQ(db->get_ticket_config(), c.esperado) << c.guardado;
    }
}

TEST_F(Config, SetTicketConfigGuardaJsonEscapadoYSeRelee) {
    json config = database::TICKET_CONFIG_DEFAULT;
    config["fuente_familia"] = "Señal";
    config["campos_extra"] = json::array({{{"texto", "¡Gracias!"}, {"posicion", "arriba"}}});
    db->set_ticket_config(config);
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
    const QString texto = db->get_config(QStringLiteral("ticket_config"));
    // The keys come out alphabetically and the accents escaped, whatever order they were assigned
    // in. The three raw literals join into one string.
    EXPECT_EQ(texto.toStdString(),
              R"({"ancho_papel_px": 576, "campos_extra": [{"posicion": "arriba", "texto": "\u00a1Gracias!"}], )"
              R"("escala_contenido": 100, "fuente_familia": "Se\u00f1al", "fuente_tamano": 20, )"
              R"("mostrar_logo": true, "negrita": false})");
    EXPECT_EQ(db->get_ticket_config(), config);
}

TEST_F(Config, NotasSiempreTres) {
    // More than three notes are cut and fewer are padded with empty texts. An entry that is not a
    // string turns into an empty one.
    const struct {
        const char* guardado;
        QStringList esperado;
    } casos[] = {
        {R"(["a", "b", "c", "d", "e"])", {"a", "b", "c"}},
        {R"(["sola"])", {"sola", "", ""}},
        {"[]", {"", "", ""}},
        {"no json", {"", "", ""}},
        {"", {"", "", ""}},
        {R"({"a": 1})", {"", "", ""}},
        {R"(["x", 5, null])", {"x", "", ""}},
    };
    for (const auto& c : casos) {
        guardar_crudo(QStringLiteral("notas_personalizadas"), QString::fromUtf8(c.guardado));
        EXPECT_EQ(db->get_notas_personalizadas(), c.esperado) << c.guardado;
    }
}

TEST_F(Config, SetNotasGuardaLasTresPrimerasEscapadas) {
    db->set_notas_personalizadas({QStringLiteral("Llamar a Ñoño"), QStringLiteral(""), QStringLiteral("c"), QStringLiteral("d")});
    EXPECT_EQ(db->get_config(QStringLiteral("notas_personalizadas")).toStdString(), R"(["Llamar a \u00d1o\u00f1o", "", "c"])");
    db->set_notas_personalizadas({QStringLiteral("una")});
    // Padding happens on reading: a single note is stored as an array of one.
    EXPECT_EQ(db->get_config(QStringLiteral("notas_personalizadas")), QStringLiteral(R"(["una"])"));
    EXPECT_EQ(db->get_notas_personalizadas(), (QStringList{"una", "", ""}));
}

TEST_F(Config, ListarCategoriasPropiasFiltraEntradas) {
    // Blank entries and those that are not strings are dropped. Those that stay are returned as
    // stored, so " A " keeps its spaces.
    const struct {
        const char* guardado;
        QStringList esperado;
    } casos[] = {
        {R"(["B", "  ", "", " A ", 3, null, "C"])", {"B", " A ", "C"}},
        {"{}", {}},
        {"roto", {}},
        {"", {}},
    };
    for (const auto& c : casos) {
        guardar_crudo(Database::CLAVE_CONFIG_CATEGORIAS, QString::fromUtf8(c.guardado));
        EXPECT_EQ(db->listar_categorias_propias(), c.esperado) << c.guardado;
    }
}

TEST_F(Config, AgregarCategoriaPropia) {
    // Pins the key's literal text, since under another key the categories already saved in a file
    // would not be found.
    EXPECT_EQ(Database::CLAVE_CONFIG_CATEGORIAS, QStringLiteral("categorias_producto_propias"));
    EXPECT_EQ(db->agregar_categoria_propia(QStringLiteral("  Antibiótico  ")), QStringLiteral("Antibiótico"));
    EXPECT_EQ(db->agregar_categoria_propia(QStringLiteral("Ñandú")), QStringLiteral("Ñandú"));
    EXPECT_EQ(db->listar_categorias_propias(), (QStringList{"Antibiótico", "Ñandú"}));
    // Raw UTF-8 in the stored array.
    EXPECT_EQ(db->get_config(Database::CLAVE_CONFIG_CATEGORIAS), QStringLiteral("[\"Antibiótico\", \"Ñandú\"]"));
    EXPECT_FALSE(conexion_de(*db).en_transaccion());
}

TEST_F(Config, AgregarCategoriaPropiaRechazos) {
    db->agregar_categoria_propia(QStringLiteral("Antibiótico"));
    // Exactly at the limit; the table adds one letter to make 31.
    const QString treinta(30, QLatin1Char('x'));
    // Names clash when they differ only in case or accents, and the message quotes the existing
    // spelling, not the one typed.
    const struct {
        QString nombre;
        QStringList existentes;
        QString error;
    } casos[] = {
        {"", {}, "Escribe el nombre de la categoría."},
        {"   ", {}, "Escribe el nombre de la categoría."},
        {treinta + "y", {}, "El nombre de la categoría es demasiado largo (máximo 30 caracteres)."},
        {"antibiotico", {}, "La categoría «Antibiótico» ya existe."},
        {" ANTIBIÓTICO ", {}, "La categoría «Antibiótico» ya existe."},
        // The caller's names are looked at first and named as given.
        {"antibiotico", {"Otra", "ANTIBIOTICO"}, "La categoría «ANTIBIOTICO» ya existe."},
        {"Vacunas", {"vacunás"}, "La categoría «vacunás» ya existe."},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(mensaje_de([&] { db->agregar_categoria_propia(c.nombre, c.existentes); }), c.error)
            << c.nombre.toStdString();
    }
    // None of the refused names was added to the stored list.
    EXPECT_EQ(db->listar_categorias_propias(), QStringList{"Antibiótico"});
}

TEST_F(Config, CategoriaDeTreintaCaracteresSeAcepta) {
    // 30 characters, several outside the BMP: counted as characters, not UTF-16 units.
    const QString treinta = QString(25, QLatin1Char('a')) + QStringLiteral("🐶🐱🐭🐹🐰");
    EXPECT_EQ(db->agregar_categoria_propia(treinta), treinta);
    EXPECT_EQ(db->agregar_categoria_propia(QString(30, QChar(u'ñ'))), QString(30, QChar(u'ñ')));
}
