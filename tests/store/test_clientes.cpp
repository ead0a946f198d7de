/*
 * Exercises the client and pet operations of the data layer through `db`, from input checks to
 * stored rows, listings, searches and audit entries. The validation tests run a table of inputs
 * through both the add and the edit call and compare the text that `mensaje_de` hands back. The
 * other tests write through `db` and read the rows back, going down to the connection itself where
 * they need a rollback or raw sales rows. Deleting here means deactivating: the row stays, leaves
 * the normal listings and gets an audit entry. The exact counts and lists rely on each test
 * starting without clients, pets, sales or audit entries.
 */
#include "store/acceso_conexion.h"
#include "fixture_clinica.h"
#include "comun/auditoria_prueba.h"

namespace {
// Rows that must be accepted expect this value, so one comparison covers both a refusal, by its
// exact text, and a call that goes through.
const QString OK = SIN_ERROR;
// Shared by the rows whose phone is present but malformed; a blank phone has its own message.
const QString TEL = QStringLiteral("El teléfono debe tener exactamente 10 dígitos.");
}  // namespace

// Adds nothing to the base fixture; it gives the client tests their own suite name.
class Clientes : public BdClinica {};

// The first failing check decides the message: the row with a blank name and an empty phone
// expects the name error. The phone is trimmed at the ends before it is measured, so "  5512345678
// " passes. "55 1234567" and "55-1234567" are ten characters long but hold nine digits, and the
// full-width ７ does not count as a digit, so all three are refused.
TEST_F(Clientes, RevisionDelCliente) {
    const struct {
        const char* nombre;
        const char* telefono;
        bool tarjeta;
        // Looked at when the card flag is set: a missing number and one made of spaces then give
        // the same error, while rows without the flag pass with no number.
        std::optional<QString> numero;
        QString esperado;
    } casos[] = {
        {"", "5512345678", false, {}, QStringLiteral("El nombre del cliente es obligatorio.")},
        {"   ", "", false, {}, QStringLiteral("El nombre del cliente es obligatorio.")},
        {"Ana", "  ", false, {}, QStringLiteral("El teléfono del cliente es obligatorio.")},
        {"Ana", "551234567", false, {}, TEL},
        {"Ana", "55123456789", false, {}, TEL},
        {"Ana", "55 1234567", false, {}, TEL},
        {"Ana", "55-1234567", false, {}, TEL},
        {"Ana", "55123456７8", false, {}, TEL},
        {"Ana", "  5512345678 ", false, {}, OK},
        {"Ana", "5512345678", true, {}, QStringLiteral("Debes leer la tarjeta del cliente.")},
        {"Ana", "5512345678", true, QStringLiteral("   "), QStringLiteral("Debes leer la tarjeta del cliente.")},
        {"Ana", "5512345678", true, QStringLiteral("T-1"), OK},
    };
    // Accepted rows pile up in the same database, and two of them add the phone 5512345678, so
    // this loop also needs repeated phones to be allowed.
    for (const auto& c : casos) {
        EXPECT_EQ(mensaje_de([&] {
                      db->agregar_cliente(QString::fromUtf8(c.nombre), QString::fromUtf8(c.telefono), {}, {},
                                          {.tiene_tarjeta = c.tarjeta, .numero_tarjeta = c.numero});
                  }),
                  c.esperado)
            << c.nombre << "|" << c.telefono;
        // Editing applies the same check.
        const qint64 id = cliente();
        // The edit starts from a valid client created for this round, so a refusal can come from
        // the new values alone and not from what was stored.
        EXPECT_EQ(mensaje_de([&] {
                      db->editar_cliente(id, QString::fromUtf8(c.nombre), QString::fromUtf8(c.telefono), {}, {},
                                         {.tiene_tarjeta = c.tarjeta, .numero_tarjeta = c.numero});
                  }),
                  c.esperado)
            << c.nombre << "|" << c.telefono;
    }
}

// Name, phone and card number lose their outer spaces on the way in. The values are read back from
// the stored row, since the add call returns nothing but the id.
TEST_F(Clientes, AgregarGuardaRecortadoYNulos) {
    const qint64 id = db->agregar_cliente(QStringLiteral("  Ana  "), QStringLiteral(" 5512345678 "),
                                          QStringLiteral(" a@b.mx "), QString(),
                                          {.descuento = 10, .numero_tarjeta = QStringLiteral(" 0042 "), .rfc = QStringLiteral("XAXX010101000")});
    const auto f = db->obtener_cliente(id);
    // Stops the test here if the row is missing, because every later line dereferences `f`.
    ASSERT_TRUE(f);
    EXPECT_EQ(f->texto("nombre"), QStringLiteral("Ana"));
    EXPECT_EQ(f->texto("telefono"), QStringLiteral("5512345678"));
    // The e-mail keeps its outer spaces, unlike the name and the phone; code that compares e-mails
    // can't count on a trimmed value.
    EXPECT_EQ(f->texto("correo"), QStringLiteral(" a@b.mx "));
    EXPECT_EQ(f->entero("descuento"), 10);
    EXPECT_EQ(f->entero("activo"), 1);
    EXPECT_EQ(f->entero("tiene_tarjeta"), 0);
    // Card numbers are text: turned into a number, " 0042 " would come back as 42 and lose its
    // leading zeros.
    EXPECT_EQ(f->texto("numero_tarjeta"), QStringLiteral("0042"));  // stored even without the flag
    EXPECT_EQ(f->entero("es_ejemplo"), 0);
    EXPECT_EQ(f->texto("rfc"), QStringLiteral("XAXX010101000"));
    // Options left out of the call are stored as NULL, not as empty text, so readers must test for
    // null.
    EXPECT_TRUE(f->es_nulo("uso_cfdi"));
    EXPECT_TRUE(f->es_nulo("regimen_fiscal"));
    EXPECT_TRUE(f->es_nulo("codigo_postal_fiscal"));
    // Adding a client leaves no audit entry; in these tests the entries come from deactivation.
    EXPECT_EQ(contar("auditoria"), 0);
}

// An edit replaces the whole set of editable fields. Options the caller leaves out go back to
// their defaults instead of keeping the stored value, so a caller must pass again whatever it
// wants to keep. The example mark and the active flag are the exceptions.
TEST_F(Clientes, EditarReescribeSinTocarActivoNiEjemplo) {
    const qint64 id = db->agregar_cliente(QStringLiteral("Ana"), QStringLiteral("5512345678"), {}, {},
                                          {.tiene_tarjeta = true, .numero_tarjeta = QStringLiteral("9"),
                                           .es_ejemplo = true, .uso_cfdi = QStringLiteral("G03")});
    db->editar_cliente(id, QStringLiteral("Ana María"), QStringLiteral("5587654321"), QStringLiteral("x@y.mx"),
                       QStringLiteral("Sur 2"), {.descuento = 7.5});
    const auto f = db->obtener_cliente(id);
    EXPECT_EQ(f->texto("nombre"), QStringLiteral("Ana María"));
    EXPECT_EQ(f->texto("telefono"), QStringLiteral("5587654321"));
    EXPECT_DOUBLE_EQ(f->real("descuento"), 7.5);  // a half percentage is not cut to a whole one
    // The client was added with a card numbered "9"; the edit named just the discount, so both the
    // flag and the number are cleared.
    EXPECT_EQ(f->entero("tiene_tarjeta"), 0);
    EXPECT_TRUE(f->es_nulo("numero_tarjeta"));
    EXPECT_TRUE(f->es_nulo("uso_cfdi"));
    // Still 1 although the edit's options left `es_ejemplo` at its default.
    EXPECT_EQ(f->entero("es_ejemplo"), 1);
    EXPECT_EQ(f->entero("activo"), 1);
    // An id that names no client changes nothing and reports nothing.
    EXPECT_NO_THROW(db->editar_cliente(999, QStringLiteral("X"), QStringLiteral("5512345678"), {}, {}));
}

// With `commit = false` the insert stays in an open transaction that the caller must end, which
// lets several writes succeed or fail together.
TEST_F(Clientes, SinCommitLoDecideQuienLlama) {
    const auto otra = otra_conexion();
    db->agregar_cliente(QStringLiteral("Ana"), QStringLiteral("5512345678"), {}, {}, {.commit = false});
    // A second connection sees committed rows, so zero here shows that the insert is still
    // pending. This has to be read before the rollback, after which the count would be zero in
    // either case.
    EXPECT_EQ(conexion_de(*otra).escalar(QStringLiteral("SELECT COUNT(*) FROM clientes")).toInt(), 0);
    // Had the add committed on its own, this rollback would come too late and the count below
    // would be 1.
    conexion_de(*db).rollback();
    EXPECT_EQ(contar("clientes"), 0);
}

// Deactivation hides the client from the listing and the search, but a lookup by id still returns
// the row with `activo` at 0, so records that point to it keep resolving.
TEST_F(Clientes, DesactivarAuditaYConservaElRegistro) {
    const qint64 ana = cliente(QStringLiteral("Ana"));
    const qint64 firu = mascota(ana);
    db->eliminar_cliente(ana, QStringLiteral("recepcion"));
    // No client has this id and no user is given. The call does not fail and still writes an audit
    // entry, checked below.
    db->eliminar_cliente(777);
    EXPECT_TRUE(db->listar_clientes().isEmpty());
    EXPECT_TRUE(db->buscar_clientes(QStringLiteral("Ana")).isEmpty());
    ASSERT_TRUE(db->obtener_cliente(ana));
    EXPECT_EQ(db->obtener_cliente(ana)->entero("activo"), 0);
    // Its pets stay, with the owner's name.
    const Filas mascotas = db->listar_mascotas();
    ASSERT_EQ(mascotas.size(), 1);
    EXPECT_EQ(mascotas[0].entero("id"), firu);
    EXPECT_EQ(mascotas[0].texto("duenio"), QStringLiteral("Ana"));
    // The pet search matches on the owner's name even when that owner is deactivated.
    EXPECT_EQ(db->buscar_mascotas(QStringLiteral("Ana")).size(), 1);

    // Entries are compared in the order they were written. With no user the first field is empty,
    // and with no row to take a name from, the text falls back to 'id 777'.
    EXPECT_EQ(entradas_auditoria(*db),
              (QList<EntradaAuditoria>{
                  EntradaAuditoria{QStringLiteral("recepcion"), QStringLiteral("ELIMINAR_CLIENTE"), QStringLiteral("cliente"), ana, QStringLiteral("Eliminó al cliente 'Ana'")},
                  EntradaAuditoria{std::nullopt, QStringLiteral("ELIMINAR_CLIENTE"), QStringLiteral("cliente"), 777, QStringLiteral("Eliminó al cliente 'id 777'")}}));
    EXPECT_EQ(contar("clientes"), 1);
}

TEST_F(Clientes, ListadoYBusqueda) {
    cliente(QStringLiteral("beto"), QStringLiteral("5511111111"));
    db->agregar_cliente(QStringLiteral("Álvaro"), QStringLiteral("5522222222"), QStringLiteral("alvaro@vet.mx"), {});
    db->agregar_cliente(QStringLiteral("ana_50%"), QStringLiteral("5533333333"), QStringLiteral("x@y.mx"), {});
    db->agregar_cliente(QStringLiteral("Carla"), QStringLiteral("5544444444"), {}, {});
    // Reduces the rows to their names in the order received, so one comparison checks both which
    // clients come back and how they are sorted.
    auto nombres = [](const Filas& f) {
        QStringList r;
        for (const auto& x : f) r << x.texto("nombre");
        return r;
    };
    // NOCASE orders ASCII letters without case; accented capitals sort by their code.
    EXPECT_EQ(nombres(db->listar_clientes()), (QStringList{"ana_50%", "beto", "Carla", "Álvaro"}));
    // Blank text returns the full listing in its usual order, and outer spaces are dropped before
    // matching. As raw LIKE patterns "_" and "%" would match all four clients; taken literally
    // they find just "ana_50%". The lone backslash finds nothing, as no client contains one.
    const struct {
        QString texto;
        QStringList esperado;
    } casos[] = {
        {QStringLiteral(""), {"ana_50%", "beto", "Carla", "Álvaro"}},
        {QStringLiteral("  BETO "), {"beto"}},
        {QStringLiteral("3333"), {"ana_50%"}},            // phone
        {QStringLiteral("vet.mx"), {"Álvaro"}},           // part of the e-mail
        {QStringLiteral("álvaro"), {"Álvaro"}},           // case and accents folded
        {QStringLiteral("ALVARO"), {"Álvaro"}},
        {QStringLiteral("lvaro"), {"Álvaro"}},
        {QStringLiteral("_"), {"ana_50%"}},               // typed wildcards match themselves
        {QStringLiteral("a_5"), {"ana_50%"}},
        {QStringLiteral("n_5"), {}},
        {QStringLiteral("%"), {"ana_50%"}},
        {QStringLiteral("\\"), {}},
    };
    for (const auto& c : casos) EXPECT_EQ(nombres(db->buscar_clientes(c.texto)), c.esperado) << c.texto;
}

// Separate suite for pets on the same base fixture.
class Mascotas : public BdClinica {};

// The name is checked before the owner: the first row lacks both and expects the name error. A
// missing owner and an owner id that does not exist give different messages.
TEST_F(Mascotas, RevisionDeLaMascota) {
    const qint64 ana = cliente();
    const struct {
        std::optional<qint64> duenio;
        const char* nombre;
        const char* especie;
        // A variant, since the weight may be absent, a number or typed text. Both limits are
        // inclusive: 0 and 200 pass, while -1 and 200.5 are refused, the latter also as text.
        // Blank text means no weight, and "nan" is refused although Qt's own text conversion reads
        // it as a number.
        QVariant peso;
        QString esperado;
    } casos[] = {
        {std::nullopt, "", "Perro", {}, QStringLiteral("El nombre de la mascota es obligatorio.")},
        {ana, "Firu", "  ", {}, QStringLiteral("La especie es obligatoria.")},
        {std::nullopt, "Firu", "Perro", {}, QStringLiteral("La mascota tiene que tener dueño.")},
        {999, "Firu", "Perro", {}, QStringLiteral("El dueño que se indicó no existe.")},
        {ana, "Firu", "Perro", QStringLiteral("abc"), QStringLiteral("El peso debe ser un número.")},
        {ana, "Firu", "Perro", QStringLiteral("nan"), QStringLiteral("El peso debe ser un número.")},
        {ana, "Firu", "Perro", -1.0, QStringLiteral("El peso no puede ser negativo.")},
        {ana, "Firu", "Perro", 200.5, QStringLiteral("Un peso de más de 200 kg parece un error de captura.")},
        {ana, "Firu", "Perro", QStringLiteral("200.5"), QStringLiteral("Un peso de más de 200 kg parece un error de captura.")},
        {ana, "Firu", "Perro", 0.0, OK},
        {ana, "Firu", "Perro", 200, OK},
        {ana, "Firu", "Perro", QStringLiteral(" 12.5 "), OK},
        {ana, "Firu", "Perro", QStringLiteral("  "), OK},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(mensaje_de([&] {
                      db->agregar_mascota(c.duenio, QString::fromUtf8(c.nombre), QString::fromUtf8(c.especie),
                                          {.peso_kg = c.peso});
                  }),
                  c.esperado)
            << c.nombre << "|" << c.peso.toString();
        const qint64 id = mascota(ana);
        // The pet already belongs to `ana`, yet a row without an owner is still refused: leaving
        // the owner out of an edit does not mean keeping the current one.
        EXPECT_EQ(mensaje_de([&] {
                      db->editar_mascota(id, c.duenio, QString::fromUtf8(c.nombre), QString::fromUtf8(c.especie),
                                         {.peso_kg = c.peso});
                  }),
                  c.esperado)
            << c.nombre << "|" << c.peso.toString();
    }
}

// Follows one pet through add, full edit and weight change. Text fields are trimmed, and one that
// ends up blank, like the sex given as two spaces, is stored as NULL.
TEST_F(Mascotas, AgregarEditarYPeso) {
    const qint64 ana = cliente(QStringLiteral("Ana"));
    const qint64 beto = cliente(QStringLiteral("Beto"), QStringLiteral("5599999999"));
    const qint64 id = db->agregar_mascota(ana, QStringLiteral(" Firu "), QStringLiteral(" Perro "),
                                          {.raza = QStringLiteral(" Labrador "), .sexo = QStringLiteral("  "),
                                           .peso_kg = QStringLiteral("12.5"), .esterilizado = true,
                                           .microchip = QStringLiteral("MX123"), .es_ejemplo = true});
    auto f = db->obtener_mascota(id);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->texto("nombre"), QStringLiteral("Firu"));
    EXPECT_EQ(f->texto("especie"), QStringLiteral("Perro"));
    EXPECT_EQ(f->texto("raza"), QStringLiteral("Labrador"));
    EXPECT_TRUE(f->es_nulo("sexo"));
    EXPECT_TRUE(f->es_nulo("notas"));
    // Given as the text "12.5" and stored as a number.
    EXPECT_DOUBLE_EQ(f->real("peso_kg"), 12.5);
    EXPECT_EQ(f->entero("esterilizado"), 1);
    EXPECT_EQ(f->entero("es_ejemplo"), 1);
    // The owner's name and phone are not pet fields; the lookup brings them in from the client's
    // row.
    EXPECT_EQ(f->texto("duenio"), QStringLiteral("Ana"));
    EXPECT_EQ(f->texto("duenio_telefono"), QStringLiteral("5512345678"));

    // Editing rewrites everything, the owner included; an empty weight clears it.
    db->editar_mascota(id, beto, QStringLiteral("Firulais"), QStringLiteral("Perro"));
    f = db->obtener_mascota(id);
    EXPECT_EQ(f->entero("cliente_id"), beto);
    EXPECT_TRUE(f->es_nulo("peso_kg"));
    // Breed, weight and the sterilised flag were not passed to the edit, so they fall back to
    // their defaults; the example mark below survives, as it does for clients.
    EXPECT_TRUE(f->es_nulo("raza"));
    EXPECT_EQ(f->entero("esterilizado"), 0);
    EXPECT_EQ(f->entero("es_ejemplo"), 1);

    // Changes the weight alone under the same rules as the full edit: empty text clears it and a
    // negative value is refused.
    db->actualizar_peso_mascota(id, 7.25);
    EXPECT_DOUBLE_EQ(db->obtener_mascota(id)->real("peso_kg"), 7.25);
    db->actualizar_peso_mascota(id, QString());
    EXPECT_TRUE(db->obtener_mascota(id)->es_nulo("peso_kg"));
    EXPECT_EQ(mensaje_de([&] { db->actualizar_peso_mascota(id, -3); }), QStringLiteral("El peso no puede ser negativo."));
    // An unknown pet is an error here, whereas editing an unknown client passes silently.
    EXPECT_EQ(mensaje_de([&] { db->actualizar_peso_mascota(999, 3); }), QStringLiteral("Esa mascota no existe."));
    EXPECT_EQ(contar("auditoria"), 0);
}

TEST_F(Mascotas, ListadosYBusqueda) {
    const qint64 ana = cliente(QStringLiteral("Ana Pérez"));
    const qint64 beto = cliente(QStringLiteral("Beto"), QStringLiteral("5599999999"));
    const qint64 firu = db->agregar_mascota(ana, QStringLiteral("firu"), QStringLiteral("Perro"),
                                            {.raza = QStringLiteral("Labrador")});
    const qint64 misi = db->agregar_mascota(beto, QStringLiteral("Misi"), QStringLiteral("Gato"),
                                            {.microchip = QStringLiteral("985112")});
    const qint64 bola = db->agregar_mascota(ana, QStringLiteral("Bola"), QStringLiteral("Hámster"));
    // Deactivated before the listings and searches run, so each of them can show whether it leaves
    // the pet out.
    db->eliminar_mascota(bola, QStringLiteral("vet"));

    auto ids = [](const Filas& f) {
        QList<qint64> r;
        for (const auto& x : f) r << x.entero("id");
        return r;
    };
    // Sorted by name without regard to case: by character code the capital M of "Misi" would come
    // before the small f of "firu".
    EXPECT_EQ(ids(db->listar_mascotas()), (QList<qint64>{firu, misi}));
    // One term for each searchable field. A "_" taken as a wildcard would match both active pets;
    // taken literally it finds none.
    const struct {
        QString texto;
        QList<qint64> esperado;
    } casos[] = {
        {QString(), {firu, misi}},
        {QStringLiteral("FIRU"), {firu}},
        {QStringLiteral("labra"), {firu}},      // breed
        {QStringLiteral("5112"), {misi}},       // microchip
        {QStringLiteral("pérez"), {firu}},      // owner's name
        {QStringLiteral("gat"), {misi}},        // species
        {QStringLiteral("bola"), {}},           // deactivated
        {QStringLiteral("_"), {}},
    };
    for (const auto& c : casos) EXPECT_EQ(ids(db->buscar_mascotas(c.texto)), c.esperado) << c.texto;
    const Filas b = db->buscar_mascotas(QStringLiteral("misi"));
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(b[0].texto("duenio"), QStringLiteral("Beto"));
    EXPECT_EQ(b[0].texto("duenio_telefono"), QStringLiteral("5599999999"));

    EXPECT_EQ(ids(db->mascotas_de_cliente(ana)), (QList<qint64>{firu}));
    // The second argument brings in deactivated pets as well, merged into the same name order.
    EXPECT_EQ(ids(db->mascotas_de_cliente(ana, true)), (QList<qint64>{bola, firu}));
    // This listing is already for one owner, so its rows carry no `duenio` column; code shared
    // with the general listing must not expect it.
    EXPECT_FALSE(db->mascotas_de_cliente(ana)[0].contiene("duenio"));
    ASSERT_TRUE(db->obtener_mascota(bola));
    EXPECT_EQ(db->obtener_mascota(bola)->entero("activo"), 0);
    EXPECT_FALSE(db->obtener_mascota(999));

    // As with clients, an id that names no pet is still audited, with 'id 555' in place of the
    // name.
    db->eliminar_mascota(555);
    EXPECT_EQ(entradas_auditoria(*db),
              (QList<EntradaAuditoria>{
                  EntradaAuditoria{QStringLiteral("vet"), QStringLiteral("ELIMINAR_MASCOTA"), QStringLiteral("mascota"), bola, QStringLiteral("Eliminó a la mascota 'Bola'")},
                  EntradaAuditoria{std::nullopt, QStringLiteral("ELIMINAR_MASCOTA"), QStringLiteral("mascota"), 555, QStringLiteral("Eliminó a la mascota 'id 555'")}}));
}

TEST_F(Mascotas, HistorialDeVentas) {
    const qint64 firu = mascota(cliente());
    const qint64 otra = mascota(cliente(QStringLiteral("B"), QStringLiteral("5500000001")));
    // Writes sales straight to the tables, so the history can be tested with chosen dates and with
    // a sale that has no lines.
    auto venta = [&](const QString& fecha, qint64 mascota_id, const QStringList& lineas) {
        conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO ventas (fecha, total, costo_total, metodo_pago, mascota_id) VALUES (?, 100, 0, 'Efectivo', ?)"),
                          {fecha, mascota_id});
        // Must be read before the detail inserts, which would replace the last id with that of a
        // line.
        const qint64 id = conexion_de(*db).ultimo_id();
        for (const auto& l : lineas)
            conexion_de(*db).ejecutar(QStringLiteral("INSERT INTO venta_detalle (venta_id, nombre_producto, cantidad, precio_unitario, costo_unitario, subtotal) "
                                             "VALUES (?, ?, 1, 100, 0, 100)"),
                              {id, l});
        conexion_de(*db).commit();
        return id;
    };
    const qint64 v1 = venta(QStringLiteral("2026-01-01 10:00:00"), firu, {QStringLiteral("Consulta"), QStringLiteral("Vacuna")});
    const qint64 v2 = venta(QStringLiteral("2026-02-01 10:00:00"), firu, {});
    venta(QStringLiteral("2026-03-01 10:00:00"), otra, {QStringLiteral("Baño")});
    const Filas h = db->historial_de_mascota(firu);
    // The third sale belongs to another pet and must not appear; the rest come newest first.
    ASSERT_EQ(h.size(), 2);
    EXPECT_EQ(h[0].entero("id"), v2);
    // A sale without lines stays in the history, with empty text for its concepts.
    EXPECT_EQ(h[0].texto("conceptos"), QString());
    EXPECT_EQ(h[1].entero("id"), v1);
    // Split and sorted because the order of the joined names is not part of what is tested.
    QStringList conceptos = h[1].texto("conceptos").split(QStringLiteral(", "));
    conceptos.sort();
    EXPECT_EQ(conceptos, (QStringList{"Consulta", "Vacuna"}));
    EXPECT_EQ(h[1].texto("metodo_pago"), QStringLiteral("Efectivo"));
    // The total is that of the sale: its two lines of 100 would add up to 200 if the query summed
    // them or repeated the sale for each line.
    EXPECT_DOUBLE_EQ(h[1].real("total"), 100);
}

// The pickers' narrow lists hold the same rows, in the same order, as the full listings.
TEST_F(Mascotas, LasListasParaElegirSonLasDeLosListadosConMenosColumnas) {
    QList<qint64> clientes;
    // Repeated names, case variants and accented initials create ties and awkward sort positions.
    // Since ids are compared too, both lists must also settle ties the same way.
    const QStringList nombres{"beto", "Beto", "Álvaro", "ana", "Zoe", "beto", "ñandú", "Ana"};
    // Eight fixed digits plus the index padded to two give ten, as the phone check demands: index
    // 3 becomes 5500000003.
    for (int i = 0; i < nombres.size(); ++i)
        clientes << db->agregar_cliente(nombres[i], QStringLiteral("55000000%1").arg(i, 2, 10, QLatin1Char('0')),
                                        QString(), QString(), {.descuento = 5.0 * i});
    // Deactivates "Zoe" before the pets are added, so "Ámbar", at the same index, goes to a
    // deactivated owner and the add must accept that.
    db->eliminar_cliente(clientes[4]);
    const QStringList mascotas{"Firu", "firu", "Misi", "Bola", "Ámbar", "misi", "Rex"};
    QList<qint64> ids;
    for (int i = 0; i < mascotas.size(); ++i)
        ids << db->agregar_mascota(clientes[i % clientes.size()], mascotas[i], i % 2 ? QStringLiteral("Gato") : QStringLiteral("Perro"));
    db->eliminar_mascota(ids[3]);
    // Turns each row into text from the named columns alone, so the extra columns of the full
    // listings don't affect the comparison, while a difference in row order does.
    auto ver = [](const Filas& filas, const QStringList& columnas) {
        QStringList r;
        for (const Fila& f : filas) {
            QStringList campos;
            for (const QString& c : columnas) campos << f.valor(c).toString();
            r << campos.join(QLatin1Char('|'));
        }
        return r;
    };
    const QStringList de_clientes{"id", "nombre", "telefono", "descuento"};
    EXPECT_EQ(ver(db->clientes_para_elegir(), de_clientes), ver(db->listar_clientes(), de_clientes));
    // Eight clients less "Zoe". The fixed count matters because two lists that were wrong in the
    // same way would still be equal.
    EXPECT_EQ(db->clientes_para_elegir().size(), 7);
    const QStringList de_mascotas{"id", "nombre", "especie", "duenio"};
    EXPECT_EQ(ver(db->mascotas_para_elegir(), de_mascotas), ver(db->listar_mascotas(), de_mascotas));
    // A pet of a deactivated client is still offered, with its owner's name.
    EXPECT_EQ(db->mascotas_para_elegir().size(), 6);
}
