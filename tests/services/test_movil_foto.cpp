// The snapshot the phone works from: what it carries, what it never carries, and its fingerprint.
#include "services/fixture_movil.h"

#include "services/servidor_movil.h"
#include "services/telefono_python.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <functional>
#include <set>

namespace {

// Collects the top-level keys into an ordered set, so comparing it with an expected set ignores
// order and fails both on a missing key and on an extra one. Nested objects are not walked: each
// level has to be checked by its own call.
std::set<std::string> claves(const json& objeto) {
    std::set<std::string> r;
    for (auto it = objeto.begin(); it != objeto.end(); ++it) r.insert(it.key());
    return r;
}

// Undoes the base64 and loads the bytes as an image. get() throws if the value is not a text,
// while an empty or unreadable image gives a null QImage whose size is 0x0, so the size
// comparisons that use it fail instead of crashing.
QImage imagen_de(const json& base64) {
    return QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(base64.get<std::string>())), "PNG");
}

}  // namespace

class FotoMovil : public BdMovil {};

TEST_F(FotoMovil, LlevaCadaClaveConSusTiposYNadaPrivado) {
    // foto is const, so operator[] cannot add a key by accident, but nlohmann then requires the
    // key to exist. Use contains() for a key that may be absent.
    const json foto = movil::generar_foto(*db);
    // The whole set is compared, not just the presence of some keys: anything added to the top
    // level of the snapshot fails here until it is listed.
    EXPECT_EQ(claves(foto),
              (std::set<std::string>{"version", "negocio", "hoy", "citas_desde", "operaciones_que_acepta", "especies",
                                     "sexos", "estados_cita", "atienden", "servicios", "clientes", "mascotas", "citas",
                                     "productos", "categorias_producto", "metodos_pago", "cliente_sin_ficha", "consulta",
                                     "doctores", "comprobante", "huella", "generada"}));
    EXPECT_EQ(foto["negocio"], "Mi Veterinaria");
    EXPECT_EQ(foto["hoy"], "2026-09-26");
    // The window for appointments opens 30 days before hoy: 26 days back from 2026-09-26 is
    // 2026-08-31, and four more give 2026-08-27.
    EXPECT_EQ(foto["citas_desde"], "2026-08-27");
    EXPECT_EQ(foto["operaciones_que_acepta"].size(), 10u);
    // The position counts too: this pins "venta" as the eighth of the ten operations.
    EXPECT_EQ(foto["operaciones_que_acepta"][7], "venta");
    // The inner braces are lists of key and value pairs, which nlohmann turns into objects, and
    // the outer one becomes an array of them. The doctors' check below has the same shape with a
    // single record, so its extra pair of braces is what makes it an array.
    EXPECT_EQ(foto["atienden"], (json{{{"usuario", "ana"}, {"nombre", "Ana Torres"}},
                                      {{"usuario", "luis"}, {"nombre", "Luis Pérez"}}}));
    EXPECT_EQ(foto["servicios"][0],
              (json{{"id", bano}, {"nombre", "Baño"}, {"categoria", "Estética"}, {"duracion", 30}, {"precio", 150.0}}));
    // A service without a category is expected as an empty text, not as null.
    EXPECT_EQ(foto["servicios"][1]["categoria"], "");
    EXPECT_EQ(foto["clientes"][1], (json{{"id", cliente_bruno}, {"nombre", "Bruno Díaz"}, {"telefono", "5587654321"},
                                         {"correo", ""}, {"direccion", ""}}));
    const json& firu = foto["mascotas"][0];
    EXPECT_EQ(claves(firu), (std::set<std::string>{"id", "cliente_id", "duenio", "nombre", "especie", "raza", "sexo",
                                                   "fecha_nacimiento", "color_senas", "peso_kg", "esterilizado",
                                                   "microchip", "alergias", "notas"}));
    // The owner's name travels inside the pet's record, next to cliente_id. That is why renaming a
    // client also moves the pet list, as the test of the kept lists expects.
    EXPECT_EQ(firu["duenio"], "Ana López");
    // The type is checked apart because nlohmann holds 12 and 12.0 to be equal. An integer would
    // pass a comparison by value and still be written differently in the text that the fingerprint
    // covers.
    EXPECT_TRUE(firu["peso_kg"].is_number_float());
    EXPECT_EQ(firu["esterilizado"], false);
    // An unknown weight stays null, which keeps it apart from a weight of 0.
    EXPECT_TRUE(foto["mascotas"][1]["peso_kg"].is_null());
    EXPECT_EQ(foto["productos"][0], (json{{"id", croquetas}, {"codigo", "CRO-1"}, {"nombre", "Croquetas 2 kg"},
                                          {"categoria", "Alimento"}, {"precio", 250.5}, {"stock", 10},
                                          {"stock_minimo", 3}, {"controla_stock", true}, {"alerta_stock", true},
                                          {"es_controlado", false}, {"vence", ""}}));
    EXPECT_EQ(foto["doctores"], (json{{{"id", doctora}, {"nombre", "Dra. Carmen Ruiz"}}}));
    EXPECT_EQ(foto["metodos_pago"], (json{"Efectivo", "Tarjeta", "Transferencia"}));
    EXPECT_EQ(foto["cliente_sin_ficha"], "Cliente Mostrador");
    EXPECT_EQ(QString::fromStdString(foto["huella"].get<std::string>()).size(), 64);
    // A whole price keeps its decimal part in the canonical text. Writing 150 instead of 150.0
    // would change the bytes, and with them the fingerprint that the phone recomputes.
    EXPECT_EQ(servidor_movil::_canonico(foto["servicios"][0]["precio"]), "150.0");

    // Key by key, every record holds only what the phone may carry.
    const std::set<std::string> cliente{"id", "nombre", "telefono", "correo", "direccion"};
    // Only the second client was compared whole above. This loop holds every client to the same
    // five keys, so a field added for just some of them is caught as well.
    for (const json& c : foto["clientes"]) EXPECT_EQ(claves(c), cliente);
    const std::set<std::string> producto{"id", "codigo", "nombre", "categoria", "precio", "stock", "stock_minimo",
                                         "controla_stock", "alerta_stock", "es_controlado", "vence"};
    for (const json& p : foto["productos"]) EXPECT_EQ(claves(p), producto);
    for (const json& e : foto["atienden"]) EXPECT_EQ(claves(e), (std::set<std::string>{"usuario", "nombre"}));
    for (const json& d : foto["doctores"]) EXPECT_EQ(claves(d), (std::set<std::string>{"id", "nombre"}));
    // And none of the stored secrets appears anywhere: cost price, fiscal data, card, password hash, the vet's licence.
    const std::string todo = foto.dump();
    // The list mixes stored values with key names, and the search covers the whole serialized
    // text, at whatever depth. It is case sensitive: the payment method "Tarjeta" is legitimately
    // there and does not match "tarjeta".
    for (const char* secreto : {"123.45", "LOAA800101XYZ", "G03", "TJ-777", "hash-secreto", "C123", "descuento",
                                "precio_costo", "rfc", "tarjeta", "password", "costo_estimado"})
        EXPECT_EQ(todo.find(secreto), std::string::npos) << secreto;
}

TEST_F(FotoMovil, LoQueEntraYLoQueNo) {
    // A cancelled appointment from a past day still belongs in the snapshot, with its state; only
    // the date decides whether it goes.
    const qint64 ayer_cancelada = cita(QStringLiteral("2026-09-25"), QStringLiteral("10:00"));
    db->cambiar_estado_cita(ayer_cancelada, QStringLiteral("Cancelada"));
    // The lower limit is inclusive. This one falls exactly on citas_desde and goes in, and the
    // next one, a day earlier, stays out.
    const qint64 hace_30 = cita(QStringLiteral("2026-08-27"), QStringLiteral("10:00"));
    cita(QStringLiteral("2026-08-26"), QStringLiteral("10:00"));  // 31 days ago
    // Booked with just a name, a service, a date and a time. The checks below show what that
    // gives: null ids for client and pet, empty texts for the pet and for who attends, and a
    // duration although none was passed here.
    const qint64 sin_mascota = db->agendar_cita(QStringLiteral("Paseante"), vacuna, QStringLiteral("2026-09-30"),
                                                QStringLiteral("9:05"));
    db->eliminar_cliente(cliente_bruno);
    db->eliminar_producto(consulta_cat);  // deactivated or deleted, its category "" counts for nothing
    const qint64 viejo = db->agregar_producto(QStringLiteral("OLD-1"), QStringLiteral("Viejo"), QString(),
                                              QStringLiteral("Descontinuados"), 1, 2, 0, 0, QString(), QString(), QString());
    // Deactivated straight in the table, leaving the row and its category in place. A statement
    // run through the connection stays in an open transaction, so it needs the commit that
    // follows.
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE productos SET activo = 0 WHERE id = ?"), {viejo});
    conexion_de(*db).commit();
    db->agregar_categoria_propia(QStringLiteral("Juguetes"));

    const json foto = movil::generar_foto(*db);
    std::vector<qint64> ids;
    for (const json& c : foto["citas"]) ids.push_back(c["id"]);
    // The order is by date, not by creation: ayer_cancelada was booked first, yet hace_30 comes
    // before it. The checks by index below depend on this order.
    EXPECT_EQ(ids, (std::vector<qint64>{hace_30, ayer_cancelada, sin_mascota}));
    EXPECT_EQ(foto["citas"][1]["estado"], "Cancelada");
    EXPECT_EQ(foto["citas"][1]["servicio"], "Baño");
    EXPECT_EQ(foto["citas"][1]["mascota"], "Firulais");
    EXPECT_EQ(foto["citas"][1]["atiende"], "luis");
    const json& suelta = foto["citas"][2];
    EXPECT_TRUE(suelta["cliente_id"].is_null());
    EXPECT_TRUE(suelta["mascota_id"].is_null());
    EXPECT_EQ(suelta["mascota"], "");
    EXPECT_EQ(suelta["atiende"], "");
    // The time was given as "9:05" and comes out with two digits for the hour, so that as text it
    // sorts before "10:00".
    EXPECT_EQ(suelta["hora"], "09:05");
    EXPECT_EQ(suelta["duracion"], 15);

    ASSERT_EQ(foto["clientes"].size(), 1u);
    EXPECT_EQ(foto["clientes"][0]["id"], cliente_ana);
    // Bruno's record is no longer in clientes, but his pet still is in mascotas and keeps his name
    // as owner. The flag is needed because a loop that never found the pet would check nothing and
    // pass.
    bool michi_esta = false;
    for (const json& m : foto["mascotas"])
        if (m["id"] == michi) {
            michi_esta = true;
            EXPECT_EQ(m["duenio"], "Bruno Díaz");
        }
    EXPECT_TRUE(michi_esta);
    for (const json& p : foto["productos"]) EXPECT_NE(p["id"], viejo);
    // The clinic's own category comes first and the ones taken from products follow in
    // alphabetical order. "Descontinuados" is listed even though viejo, the product added with it,
    // is inactive.
    EXPECT_EQ(foto["categorias_producto"], (json{"Juguetes", "Alimento", "Descontinuados", "Medicamento"}));
}

TEST_F(FotoMovil, PrecioDeConsultaRaroEsCero) {
    // The setting is free text, so the snapshot has to settle on a usable price. Text that is not
    // a number, a negative, and a value that is not finite all become 0.0; JSON cannot write
    // infinity or NaN, and 1e999 does not fit in a double. Spaces around a good number are
    // tolerated: " 400 " gives 400.0.
    const struct {
        const char* guardado;
        double precio;
    } casos[] = {{"", 0.0}, {"abc", 0.0}, {"-5", 0.0}, {"0", 0.0}, {"inf", 0.0}, {"nan", 0.0}, {"1e999", 0.0},
                 {"350.5", 350.5}, {" 400 ", 400.0}};
    for (const auto& c : casos) {
        db->set_config(QStringLiteral("costo_consulta"), QString::fromUtf8(c.guardado));
        const json precio = movil::generar_foto(*db)["consulta"]["precio"];
        // Even the fallback must be a floating point zero. The comparison by value on the next
        // line would accept an integer 0, whose canonical text is different.
        EXPECT_TRUE(precio.is_number_float()) << c.guardado;
        EXPECT_EQ(precio.get<double>(), c.precio) << c.guardado;
    }
}

TEST_F(FotoMovil, LaHuellaNoCambiaConLaHoraYResponderSinCambios) {
    const json primera = movil::generar_foto(*db);
    // The clock moves but the day does not, so hoy and the appointment window stay the same and
    // generada is what differs between the two snapshots.
    fijar(QStringLiteral("2026-09-26 10:00:01"));
    const json segunda = movil::generar_foto(*db);
    EXPECT_EQ(primera["huella"], segunda["huella"]);
    EXPECT_NE(primera["generada"], segunda["generada"]);
    // The calculation runs here over a snapshot that already carries huella and generada and still
    // gives the same value, so neither field may take part in it.
    EXPECT_EQ(QString::fromStdString(segunda["huella"]), movil::huella(segunda));

    // Sending the current fingerprint gets the short answer, which repeats it and carries no
    // lists. Without a fingerprint, or with one that has gone stale, the whole snapshot goes, as
    // the next requests check.
    EXPECT_EQ(movil::responder_pedido(*db, {{"huella", segunda["huella"]}}),
              (json{{"sin_cambios", true}, {"huella", segunda["huella"]}}));
    EXPECT_EQ(movil::responder_pedido(*db, json::object())["huella"], segunda["huella"]);
    EXPECT_TRUE(movil::responder_pedido(*db, json::object()).contains("clientes"));
    // One digit of one phone number changes, which is enough for the old fingerprint to stop
    // matching.
    db->editar_cliente(cliente_bruno, QStringLiteral("Bruno Díaz"), QStringLiteral("5587654322"), QString(), QString());
    EXPECT_TRUE(movil::responder_pedido(*db, {{"huella", segunda["huella"]}}).contains("clientes"));
    // Another day, another fingerprint.
    EXPECT_NE(movil::generar_foto(*db, QDate(2026, 9, 27))["huella"], movil::generar_foto(*db)["huella"]);
}

// The connection keeps the fingerprint while nothing in the file has moved; whatever moved, every
// answer it gives is byte for byte what a connection that keeps nothing gives.
TEST_F(FotoMovil, LaHuellaGuardadaRespondeComoUnaFotoRecienHecha) {
    const QString logo = carpeta.filePath(QStringLiteral("logo.png"));
    // Each image gets its own modification time, 100 and 50 seconds ago, because two saves moments
    // apart could end up with the same one. ASSERT needs a function that returns void, and when it
    // fails here it leaves the lambda, not the test.
    const auto guardar_logo = [&](Qt::GlobalColor color, int hace_segundos) {
        QImage imagen(40, 20, QImage::Format_RGB32);
        imagen.fill(color);
        ASSERT_TRUE(imagen.save(logo, "PNG"));
        QFile archivo(logo);
        // The file must be open for setFileTime to work, and ReadWrite opens it without truncating
        // the image just saved.
        ASSERT_TRUE(archivo.open(QIODevice::ReadWrite));
        archivo.setFileTime(QDateTime::currentDateTime().addSecs(-hace_segundos), QFileDevice::FileModificationTime);
    };
    guardar_logo(Qt::red, 100);
    // An empty h stands for a phone that has no snapshot yet: the request goes without the key and
    // the full text comes back. Otherwise the answer is short or full depending on whether h is
    // still current.
    const auto pedir = [&](Database& base, const std::string& h) {
        return movil::responder_pedido_canonico(base, h.empty() ? json::object() : json{{"huella", h}}, std::nullopt,
                                                logo);
    };
    // Takes the fingerprint out of a full answer, so it comes by the same path as the texts
    // compared below and not from a separate calculation.
    const auto huella_de = [&](Database& base) { return json::parse(pedir(base, ""))["huella"].get<std::string>(); };
    const auto telefono_de_bruno = [&](Database& base, const char* telefono) {
        base.editar_cliente(cliente_bruno, QStringLiteral("Bruno Díaz"), QString::fromUtf8(telefono), QString(), QString());
    };
    // Run without a commit, this leaves the transaction open so that a case can roll it back.
    // telefono_de_bruno cannot serve for that, because its change is already visible to another
    // connection when it returns.
    const QString sql_telefono = QStringLiteral("UPDATE clientes SET telefono = '5599999999' WHERE id = ?");

    std::string antes;
    std::set<std::string> vistas;  // every fingerprint the connection answered with
    // The cases run in order on the same database, clock and logo, and each starts from what the
    // previous one left. One that is meant to change something must therefore write a value not
    // used just before, hence the different phone numbers.
    const struct {
        const char* nombre;
        std::function<void()> mover;
        // Whether a connection opened after mover() must see a different fingerprint from the one
        // before it.
        bool cambia;
    } casos[] = {
        {"nada se movió", [] {}, false},
        {"otra conexión escribe", [&] { telefono_de_bruno(*otra_conexion(), "5500000001"); }, true},
        {"esta conexión escribe", [&] { telefono_de_bruno(*db, "5500000002"); }, true},
        {"esta conexión deshace lo que escribió",
         [&] {
             conexion_de(*db).ejecutar(sql_telefono, {cliente_bruno});
             conexion_de(*db).rollback();
         },
         false},
        {"respondió dentro de lo que luego deshizo",
         [&] {
             conexion_de(*db).ejecutar(sql_telefono, {cliente_bruno});
             const std::string dentro = huella_de(*db);
             // The connection has to see its own uncommitted write. antes is captured by reference
             // and the loop below fills it before calling mover(), so it holds the fingerprint
             // from before this write.
             EXPECT_NE(dentro, antes);
             EXPECT_EQ(pedir(*db, dentro), servidor_movil::_canonico(json{{"sin_cambios", true}, {"huella", dentro}}));
             // Remembered so that the loop asks with it again after the rollback. By then it
             // describes data that no longer exists, and a connection that had kept it would
             // wrongly answer that nothing changed.
             vistas.insert(dentro);
             conexion_de(*db).rollback();
         },
         false},
        {"otro día", [&] { fijar(QStringLiteral("2026-09-27 09:00:00")); }, true},
        {"otro logo", [&] { guardar_logo(Qt::blue, 50); }, true},
    };
    for (const auto& c : casos) {
        // Besides giving the value to compare, this request lets the connection keep its
        // fingerprint before the move. Without it there would be nothing stale to catch
        // afterwards.
        antes = huella_de(*db);
        vistas.insert(antes);
        ASSERT_EQ(pedir(*db, antes), servidor_movil::_canonico(json{{"sin_cambios", true}, {"huella", antes}})) << c.nombre;
        c.mover();
        // Opened after the move, so it has nothing kept and serves as the reference.
        const auto fresca = otra_conexion();
        const std::string ahora = huella_de(*fresca);
        // This checks the table itself: if a case did not move what it claims to, the comparisons
        // below would prove nothing about it.
        EXPECT_EQ(ahora != antes, c.cambia) << c.nombre;
        vistas.insert(ahora);
        // Every fingerprint seen so far is tried, not just the last. The current one must get the
        // short answer and each older one the full text, including one from several cases back.
        for (const std::string& h : vistas) {
            EXPECT_EQ(pedir(*db, h), pedir(*fresca, h)) << c.nombre << " " << h;
            const json pedido = {{"huella", h}};
            EXPECT_EQ(movil::responder_pedido(*db, pedido, std::nullopt, logo),
                      movil::responder_pedido(*fresca, pedido, std::nullopt, logo))
                << c.nombre << " " << h;
        }
        // The texts include generada, so they are equal only while the test's clock stands still
        // between the two calls.
        EXPECT_EQ(pedir(*db, ""), pedir(*fresca, "")) << c.nombre;
    }
}

// The connection keeps its client, pet and product lists while their tables' marks hold; whatever
// moved, its snapshot (text, JSON, fingerprint) is what a connection that keeps nothing builds, and
// the lists that moved are the ones the write touched.
TEST_F(FotoMovil, LasListasGuardadasDanLoQueUnaFotoRecienHecha) {
    const QString logo = carpeta.filePath(QStringLiteral("logo.png"));
    QImage imagen(40, 20, QImage::Format_RGB32);
    imagen.fill(Qt::red);
    ASSERT_TRUE(imagen.save(logo, "PNG"));
    // Takes the snapshot by value and removes generada from the copy, since the day case moves the
    // clock. huella stays, so each comparison made through this covers the fingerprint too.
    const auto sin_generada = [](json foto) {
        foto.erase("generada");
        return foto;
    };
    // Writes and commits, which makes the change visible to the other connections. The case that
    // undoes its writes calls ejecutar directly for that reason.
    const auto escribir_en = [](Database& base, const QString& sql, const QVariantList& parametros = {}) {
        conexion_de(base).ejecutar(sql, parametros);
        conexion_de(base).commit();
    };
    const QString nuevo_producto = QStringLiteral(
        "INSERT INTO productos (codigo, nombre, precio_venta, stock) VALUES ('NUE-1', 'Arena 5 kg', 90, 4)");
    const std::set<std::string> ninguna{};
    // As the cases share one database, their order matters: the deletion of NUE-1 needs the
    // insertion before it. The write to the settings is there because it touches the file without
    // touching any of the three lists, so the expected set is empty.
    const struct {
        const char* nombre;
        std::function<void()> mover;
        std::set<std::string> cambian;  // the lists a fresh build shows moved
    } casos[] = {
        {"nada se movió", [] {}, ninguna},
        {"otra conexión renombra a un dueño",
         [&] { escribir_en(*otra_conexion(), QStringLiteral("UPDATE clientes SET nombre = 'Ana López R.' WHERE id = ?"), {cliente_ana}); },
         {"clientes", "mascotas"}},
        {"otra conexión agrega una mascota",
         [&] { otra_conexion()->agregar_mascota(cliente_bruno, QStringLiteral("Pelusa"), QStringLiteral("Gato")); },
         {"mascotas"}},
        {"otra conexión agrega un producto", [&] { escribir_en(*otra_conexion(), nuevo_producto); }, {"productos"}},
        {"otra conexión lo borra",
         [&] { escribir_en(*otra_conexion(), QStringLiteral("DELETE FROM productos WHERE codigo = 'NUE-1'")); },
         {"productos"}},
        {"otra conexión escribe lo que la foto no lleva",
         [&] { otra_conexion()->set_config(QStringLiteral("una_marca"), QStringLiteral("1")); }, ninguna},
        {"esta conexión edita un cliente",
         [&] { db->editar_cliente(cliente_bruno, QStringLiteral("Bruno Díaz"), QStringLiteral("5500000002"), QString(), QString()); },
         {"clientes"}},
        {"esta conexión pesa una mascota",
         [&] { escribir_en(*db, QStringLiteral("UPDATE mascotas SET peso_kg = 4.5 WHERE id = ?"), {michi}); },
         {"mascotas"}},
        {"esta conexión cambia existencias",
         [&] { escribir_en(*db, QStringLiteral("UPDATE productos SET stock = 9 WHERE id = ?"), {croquetas}); },
         {"productos"}},
        {"esta conexión deshace lo que escribió",
         [&] {
             // Two tables are written and left uncommitted, so both the product and the client
             // lists are at stake. Inside the transaction the snapshot must show the stock of 1,
             // and after the rollback neither that stock nor the phone '1' may come back.
             conexion_de(*db).ejecutar(QStringLiteral("UPDATE productos SET stock = 1 WHERE id = ?"), {tramadol});
             conexion_de(*db).ejecutar(QStringLiteral("UPDATE clientes SET telefono = '1' WHERE id = ?"), {cliente_ana});
             // Built inside the transaction: what it reads there is not kept.
             EXPECT_EQ(movil::generar_foto(*db, std::nullopt, logo)["productos"][2]["stock"], 1);
             conexion_de(*db).rollback();
         },
         ninguna},
        {"otro día", [&] { fijar(QStringLiteral("2026-09-27 09:00:00")); }, ninguna},
        {"otro logo",
         [&] {
             imagen.fill(Qt::blue);
             ASSERT_TRUE(imagen.save(logo, "PNG"));
             QFile archivo(logo);
             ASSERT_TRUE(archivo.open(QIODevice::ReadWrite));
             // Set 60 seconds ahead so that it cannot coincide with the time of the first save,
             // however quickly the cases run.
             archivo.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
         },
         ninguna},
    };
    for (const auto& c : casos) {
        // Both of this connection's kept forms, the JSON and the text, are filled before the move.
        const json antes = sin_generada(movil::generar_foto(*db, std::nullopt, logo));
        movil::responder_pedido_canonico(*db, json::object(), std::nullopt, logo);
        c.mover();
        const auto fresca = otra_conexion();
        const json ahora = sin_generada(movil::generar_foto(*fresca, std::nullopt, logo));
        // Compares the state before the move with a fresh build after it, list by list, so it
        // fails both when a listed list did not move and when an unlisted one did.
        for (const char* lista : {"clientes", "mascotas", "productos"})
            EXPECT_EQ(antes[lista] != ahora[lista], c.cambian.count(lista) == 1) << c.nombre << " " << lista;
        EXPECT_EQ(sin_generada(movil::generar_foto(*db, std::nullopt, logo)), ahora) << c.nombre;
        // With the earlier fingerprint, the expected answer is the short one if nothing in the
        // snapshot moved and the full text otherwise. The fresh connection decides which, so the
        // case does not have to say.
        const json pedido = {{"huella", antes["huella"]}};
        EXPECT_EQ(movil::responder_pedido_canonico(*db, pedido, std::nullopt, logo),
                  movil::responder_pedido_canonico(*fresca, pedido, std::nullopt, logo))
            << c.nombre;
        // The text is parsed back to compare its content, because ahora was built as JSON and has
        // lost generada. The byte by byte comparison is the one above.
        json texto = json::parse(movil::responder_pedido_canonico(*db, json::object(), std::nullopt, logo));
        EXPECT_EQ(sin_generada(std::move(texto)), ahora) << c.nombre;
        EXPECT_EQ(sin_generada(movil::responder_pedido(*db, json::object(), std::nullopt, logo)), ahora) << c.nombre;
    }
}

// The answer can be asked for as JSON or directly as text, and the two forms must not drift apart:
// a single character escaped differently would give the phone other bytes from those the
// fingerprint stands for.
TEST_F(FotoMovil, ElTextoQueSellaElServidorEsElCanonicoDeLaFoto) {
    // Texts that need escaping (quotes, backslashes, control characters, long plain runs around them),
    // non-ASCII, a pet without weight, a fractional price.
    db->agregar_cliente(QStringLiteral("Texto \"entre comillas\" y \\ barra\tcon\u0001control y una línea larga 🐾"),
                        QStringLiteral("5511112222"), QStringLiteral("x@y.mx"), QStringLiteral("Calle 1\nInterior 2"));
    // 0.1 has no exact binary value, so this catches a text that writes more or fewer digits than
    // the canonical form.
    db->agregar_producto(QStringLiteral("FRA-1"), QStringLiteral("Fracción"), QString(), QString(), 1.0, 0.1, 1, 0,
                         QString(), QString(), QString());
    const json foto = movil::responder_pedido(*db, json::object());
    EXPECT_EQ(movil::responder_pedido_canonico(*db, json::object()), servidor_movil::_canonico(foto));
    // The short answer is compared as well as the full one, since it has to come out in the same
    // canonical form.
    const json pedido = {{"huella", foto["huella"]}};
    EXPECT_EQ(movil::responder_pedido_canonico(*db, pedido), servidor_movil::_canonico(movil::responder_pedido(*db, pedido)));
    EXPECT_EQ(QString::fromStdString(foto["huella"]), movil::huella(foto));
}

// Values the screens never write but a file can hold: bytes that are not clean UTF-8, a leading BOM,
// numbers where texts go and texts where numbers go. The snapshot must carry what the store's rows
// make of them (the QVariant conversion every listing goes through), its text must be the canonical
// JSON of that, and the phone must get the same fingerprint from it.
TEST_F(FotoMovil, LosValoresRarosDelArchivoLleganComoLosLeeElAlmacen) {
    // SQLite lets these rows in: CAST to TEXT takes the bytes of a blob as they are, without
    // validating them, and a column's declared type does not stop it from holding text that is not
    // a number. The bare x'' literals stay as blobs.
    conexion_de(*db).ejecutar_script(QStringLiteral(
        "INSERT INTO clientes (nombre, telefono, correo, direccion) VALUES "
        "(CAST(x'EFBBBF416E6120424F4D' AS TEXT), '5500000001', CAST(x'41FF42' AS TEXT), CAST(x'C0AF' AS TEXT)),"
        "('Ana ' || CAST(x'EFBBBF' AS TEXT) || 'en medio', CAST(x'EDA080' AS TEXT), CAST(x'EFBFBE' AS TEXT), x'6869'),"
        "(CAST(x'41004E554C' AS TEXT), 5500000003, 12.5, CAST(x'F4908080' AS TEXT));"
        "INSERT INTO mascotas (cliente_id, nombre, especie, peso_kg, esterilizado) VALUES "
        "((SELECT MIN(id) FROM clientes), 'Rara', 'Perro', 'abc', 'sí'),"
        "((SELECT MIN(id) FROM clientes), 'Rara dos', 'Gato', '4.25', '1');"
        "INSERT INTO productos (codigo, nombre, precio_costo, precio_venta, stock, stock_minimo) VALUES "
        "(x'5A5A', 'Raro', 1, 'x', '12abc', 2.75);"));

    // The expected values are worked out here from the raw rows with plain QVariant conversions,
    // null becoming an empty text, instead of being taken from the snapshot under test.
    const auto texto = [](const QVariant& v) { return v.isNull() ? std::string() : v.toString().toStdString(); };
    // Text that is not a whole number converts to 0, so a stock of '12abc' is expected as 0, not
    // as 12.
    const auto cuantos = [](const QVariant& v) { return static_cast<qint64>(v.toLongLong()); };
    json clientes = json::array();
    for (const Fila& f : db->clientes_para_movil())
        clientes.push_back({{"id", cuantos(f[QStringLiteral("id")])}, {"nombre", texto(f[QStringLiteral("nombre")])},
                            {"telefono", texto(f[QStringLiteral("telefono")])}, {"correo", texto(f[QStringLiteral("correo")])},
                            {"direccion", texto(f[QStringLiteral("direccion")])}});
    const json foto = movil::generar_foto(*db);
    // Compares the order as well as the values, since the expected list follows the rows as
    // clientes_para_movil returns them.
    EXPECT_EQ(foto["clientes"], clientes);
    // The conversions at stake did happen, so the table above means something.
    bool con_bom = false, reemplazo = false, nulo = false;
    for (const json& c : clientes) {
        const std::string& n = c["nombre"].get_ref<const std::string&>();
        con_bom = con_bom || n == "Ana BOM";
        // The literal is split in two because B is a hexadecimal digit: written together, the last
        // escape would swallow it.
        reemplazo = reemplazo || c["correo"] == "A\xEF\xBF\xBD" "B";
        // The length is given because the text has a zero byte inside; built from the pointer
        // alone, the string would end after "A".
        nulo = nulo || n == std::string("A\0NUL", 5);
    }
    EXPECT_TRUE(con_bom && reemplazo && nulo);

    for (const Fila& f : db->mascotas_para_movil()) {
        // Looked up by id so that the check does not depend on both lists having the same order.
        // The ASSERT below must come before the iterator is used, as end() cannot be dereferenced.
        const auto it = std::find_if(foto["mascotas"].begin(), foto["mascotas"].end(),
                                     [&](const json& m) { return m["id"] == f.entero(QStringLiteral("id")); });
        ASSERT_NE(it, foto["mascotas"].end());
        const QVariant peso = f[QStringLiteral("peso_kg")];
        // Only a real null gives null. The weight 'abc' is not null and converts to 0.0, so that
        // is what the phone must receive.
        EXPECT_EQ((*it)["peso_kg"], peso.isNull() ? json(nullptr) : json(peso.toDouble()));
        EXPECT_EQ((*it)["esterilizado"], cuantos(f[QStringLiteral("esterilizado")]) != 0);
        EXPECT_EQ((*it)["duenio"], texto(f[QStringLiteral("duenio")]));
    }
    for (const Fila& f : db->productos_para_movil()) {
        if (f.texto(QStringLiteral("nombre")) != QStringLiteral("Raro")) continue;
        const auto it = std::find_if(foto["productos"].begin(), foto["productos"].end(),
                                     [&](const json& p) { return p["id"] == f.entero(QStringLiteral("id")); });
        ASSERT_NE(it, foto["productos"].end());
        EXPECT_EQ((*it)["codigo"], "ZZ");
        EXPECT_EQ((*it)["precio"], f[QStringLiteral("precio_venta")].toDouble());
        EXPECT_EQ((*it)["stock"], cuantos(f[QStringLiteral("stock")]));
        EXPECT_EQ((*it)["stock_minimo"], cuantos(f[QStringLiteral("stock_minimo")]));
    }
    const std::string del_servidor = movil::responder_pedido_canonico(*db, json::object());
    EXPECT_EQ(del_servidor, servidor_movil::_canonico(movil::responder_pedido(*db, json::object())));
    // Python receives the very text the server would seal, so an escape or a number that it reads
    // or writes differently shows up as another fingerprint.
    const auto huella_py = telefono_py({QStringLiteral("huella")}, QByteArray::fromStdString(del_servidor));
    ASSERT_EQ(huella_py.codigo, 0) << huella_py.errores.toStdString();
    EXPECT_EQ(huella_py.json()["huella"], foto["huella"]);
}

TEST_F(FotoMovil, ComprobanteConSusLineasYElLogo) {
    // One line for each case. The first loses its surrounding spaces; a label and a value are
    // joined as "Tel: 5550001111"; a line without a position goes with the final ones, as
    // "Gracias" does; and one with only spaces is dropped.
    db->set_ticket_config({{"campos_extra",
                            {{{"texto", " RFC ABC123 "}, {"posicion", "arriba"}},
                             {{"etiqueta", "Tel"}, {"valor", "5550001111"}, {"posicion", "arriba"}},
                             {{"texto", "Síguenos"}, {"posicion", "abajo"}},
                             {{"valor", "Gracias"}},
                             {{"texto", "  "}, {"posicion", "arriba"}}}}});
    const QString ruta = carpeta.filePath(QStringLiteral("logo.png"));
    QImage ancho(1000, 500, QImage::Format_RGB32);
    ancho.fill(Qt::red);
    ASSERT_TRUE(ancho.save(ruta));
    json c = movil::generar_foto(*db, std::nullopt, ruta)["comprobante"];
    EXPECT_EQ(c["arriba"], (json{"RFC ABC123", "Tel: 5550001111"}));
    EXPECT_EQ(c["final"], (json{"Síguenos", "Gracias"}));
    // The image is reduced with its proportions kept: 1000x500 has its longer side brought to 256,
    // and the other follows to 128.
    EXPECT_EQ(imagen_de(c["logo"]).size(), QSize(256, 128));

    // A file that is not an image: empty logo, the snapshot still goes; fixed, it comes back.
    QFile roto(ruta);
    ASSERT_TRUE(roto.open(QIODevice::WriteOnly | QIODevice::Truncate));
    roto.write("esto no es una imagen");
    // Closed before the time is set, so that the pending write reaches the file first; flushed
    // later, it would replace the chosen time with the current one.
    roto.close();
    ASSERT_TRUE(roto.open(QIODevice::ReadWrite));
    roto.setFileTime(QDateTime::currentDateTime().addSecs(-100), QFileDevice::FileModificationTime);
    roto.close();
    EXPECT_EQ(movil::generar_foto(*db, std::nullopt, ruta)["comprobante"]["logo"], "");
    QImage chico(100, 100, QImage::Format_ARGB32);
    chico.fill(Qt::blue);
    ASSERT_TRUE(chico.save(ruta, "PNG"));
    QFile arreglado(ruta);
    ASSERT_TRUE(arreglado.open(QIODevice::ReadWrite));
    // Another distinct time, 50 seconds ago against the 100 of the broken file, so the repaired
    // file cannot be mistaken for the one that failed.
    arreglado.setFileTime(QDateTime::currentDateTime().addSecs(-50), QFileDevice::FileModificationTime);
    arreglado.close();
    // The earlier failure must not be remembered for this path. At 100x100 the image is already
    // within the limit and keeps its size instead of being enlarged.
    EXPECT_EQ(imagen_de(movil::generar_foto(*db, std::nullopt, ruta)["comprobante"]["logo"]).size(), QSize(100, 100));

    EXPECT_EQ(movil::generar_foto(*db, std::nullopt, carpeta.filePath(QStringLiteral("no-hay.png")))["comprobante"]["logo"], "");
    // The configuration is read, changed in one flag and stored back whole, which keeps the lines
    // set above. A good image is still at ruta, so the empty logo that follows can only come from
    // the flag.
    json config = db->get_ticket_config();
    config["mostrar_logo"] = false;
    db->set_ticket_config(config);
    EXPECT_EQ(movil::generar_foto(*db, std::nullopt, ruta)["comprobante"]["logo"], "");
}
