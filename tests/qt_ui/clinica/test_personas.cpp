// The clients and pets screens with their forms.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"

#include "qt_ui/clinica/expediente_qt.h"
#include "qt_ui/clinica/personas_qt.h"
#include "store/acceso_conexion.h"
#include "store/reloj.h"
#include "store/utilidades.h"
#include "comun/mensajes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

namespace {

// Reads through the view's own model, so the rows come in the order and with the filter the table
// shows at that moment. A sort or search check then becomes a plain list comparison of display
// texts.
QStringList columna_vista(QTableView* tabla, int columna) {
    QStringList v;
    for (int r = 0; r < tabla->model()->rowCount(); ++r) v << tabla->model()->index(r, columna).data().toString();
    return v;
}

// Looks at the direct items of the bar. A spacer or a nested layout has a null widget(), and
// qobject_cast of null is null, so those are skipped instead of counted.
int botones_de(QHBoxLayout* barra) {
    int n = 0;
    for (int i = 0; i < barra->count(); ++i)
        if (qobject_cast<QPushButton*>(barra->itemAt(i)->widget())) ++n;
    return n;
}

// GoogleTest builds a new fixture for each test, so ids, counts and list orders below depend just
// on the rows that test adds itself.
class Personas : public BdTemporal {
protected:
    // The employee is handed over as a callback, not as a value; here it gives the constant "ana".
    ContextoPantalla contexto() { return {.db = *db, .empleado_getter = [] { return QStringLiteral("ana"); }}; }
    // Writes straight to the store and returns the new id, so no form rule or question gets in the
    // way. The default phone is shared by tests that don't care about it: at this level two
    // clients may have the same one.
    qint64 cliente(const QString& nombre, const QString& tel = QStringLiteral("5512345678")) {
        return db->agregar_cliente(nombre, tel, {}, {});
    }
    // Fills the form, presses "Guardar" and returns the one box shown, if any.
    static std::optional<std::pair<QString, QString>> guardar(QDialog&, QPushButton* boton) {
        // Must be in place before the click: the save runs inside click(), and a box opened there
        // is recorded instead of waiting for a user. The dialog itself never has to be shown.
        auto silencio = dialogos_qt::silenciar();
        boton->click();
        // Null means that the save raised no box at all, which is how the tests read "accepted
        // without objection".
        if (silencio.registro().isEmpty()) return std::nullopt;
        return std::make_pair(silencio.registro()[0].titulo, silencio.registro()[0].mensaje);
    }
};

// Refused and accepted phones go through the same steps, so the one difference between the cases
// is the phone text.
TEST_F(Personas, ElTelefonoDebeSerDeDiezDigitosYElFormularioConservaLoEscrito) {
    // "55-1234567" and "55 1234567" are ten characters long but hold nine digits, so a check of
    // the length alone would let them through. "551234567" is short in both senses.
    const struct {
        QString telefono;
        bool se_guarda;
    } casos[] = {{"551234567", false}, {"55-1234567", false}, {"55 1234567", false}, {"5512345678", true}};
    for (const auto& c : casos) {
        // A new form per case, so that neither the dialog result nor the saved id can carry over
        // from the case before.
        FormularioCliente f(nullptr, *db);
        f.ui.nombre->setText(QStringLiteral("Rosa Díaz"));
        f.ui.telefono->setText(c.telefono);
        f.ui.correo->setText(QStringLiteral("rosa@x.mx"));
        const auto caja = guardar(f, f.ui.guardar);
        if (c.se_guarda) {
            EXPECT_FALSE(caja) << c.telefono.toStdString();
            EXPECT_EQ(f.result(), QDialog::Accepted);
            // The id is filled by a successful save. ASSERT is used where later lines would
            // dereference or rely on an optional.
            ASSERT_TRUE(f.cliente_guardado_id());
        } else {
            ASSERT_TRUE(caja) << c.telefono.toStdString();
            EXPECT_EQ(caja->first, "Error de validación");
            EXPECT_EQ(caja->second, "El teléfono debe tener exactamente 10 dígitos.");
            EXPECT_NE(f.result(), QDialog::Accepted);
            // A refusal leaves the dialog open with its other fields untouched, so the user
            // corrects the phone without typing the rest again.
            EXPECT_EQ(f.ui.correo->text(), "rosa@x.mx");
        }
    }
    // Four attempts and one row: the three refusals wrote nothing.
    EXPECT_EQ(db->buscar_clientes().size(), 1);
    FormularioCliente largo(nullptr, *db);
    // The field itself cuts the text to ten characters: "551234567890" becomes "5512345678" before
    // any validation runs.
    largo.ui.telefono->setText(QStringLiteral("551234567890"));
    EXPECT_EQ(largo.ui.telefono->text(), "5512345678");
}

// One form is refused first, then completed and saved, and finally the stored row is opened for
// editing, so the same data is followed through the whole round trip.
TEST_F(Personas, FiscalesEnMayusculasOVaciosComoNuloYLaTarjetaPideNumero) {
    FormularioCliente f(nullptr, *db);
    f.ui.nombre->setText(QStringLiteral("Rosa Díaz"));
    f.ui.telefono->setText(QStringLiteral("5512345678"));
    f.ui.tiene_tarjeta->setChecked(true);
    // isHidden() and not isVisible(): the form is never shown, so isVisible() would be false for
    // its fields whatever the checkbox did. isHidden() tells whether the field itself was hidden.
    EXPECT_FALSE(f.ui.numero_tarjeta->isHidden());
    const auto caja = guardar(f, f.ui.guardar);
    ASSERT_TRUE(caja);
    EXPECT_EQ(caja->second, "Debes leer la tarjeta del cliente.");
    EXPECT_TRUE(db->buscar_clientes().isEmpty());

    // The surrounding spaces go on saving: "  TJ-9 " is stored as "TJ-9". The tax id below is
    // trimmed and also turned to upper case.
    f.ui.numero_tarjeta->setText(QStringLiteral("  TJ-9 "));
    f.ui.rfc->setText(QStringLiteral(" xaxx010101000 "));
    // Seven digits are cut to five, "0640099" to "06400". The code is kept as text, which is what
    // preserves the leading zero.
    f.ui.codigo_postal->setText(QStringLiteral("0640099"));
    // Index 0 is the entry for "nothing chosen". It is left alone on purpose, and the save must
    // turn it into NULL, not into an empty text.
    EXPECT_EQ(f.ui.regimen->currentIndex(), 0);
    EXPECT_EQ(f.ui.regimen->count(), 20);
    EXPECT_EQ(f.ui.uso_cfdi->count(), 5);
    // Chosen by the code kept as item data, because the visible text also carries a description
    // ("G03 - Gastos en general").
    f.ui.uso_cfdi->setCurrentIndex(f.ui.uso_cfdi->findData(QStringLiteral("G03")));
    EXPECT_FALSE(guardar(f, f.ui.guardar));
    const auto c = db->obtener_cliente(*f.cliente_guardado_id());
    EXPECT_EQ(c->texto("rfc"), "XAXX010101000");
    EXPECT_EQ(c->texto("codigo_postal_fiscal"), "06400");
    EXPECT_EQ(c->texto("uso_cfdi"), "G03");
    EXPECT_TRUE(c->es_nulo("regimen_fiscal"));
    EXPECT_EQ(c->texto("numero_tarjeta"), "TJ-9");

    // Unticking hides the number and keeps it; a code the catalogue lacks is kept as it is.
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE clientes SET regimen_fiscal = '999' WHERE id = ?"), {c->entero("id")});
    // The UPDATE went around the store's own methods, so the test has to commit it itself.
    conexion_de(*db).commit();
    // The row is read again here: c was loaded before the UPDATE and doesn't hold the '999'.
    FormularioCliente e(nullptr, *db, db->obtener_cliente(c->entero("id")));
    EXPECT_EQ(e.ui.regimen->currentText(), "999");
    EXPECT_EQ(e.ui.uso_cfdi->currentText(), "G03 - Gastos en general");
    e.ui.tiene_tarjeta->setChecked(false);
    EXPECT_TRUE(e.ui.numero_tarjeta->isHidden());
    EXPECT_FALSE(guardar(e, e.ui.guardar));
    const auto d = db->obtener_cliente(c->entero("id"));
    // The flag and the number are stored apart. Clearing the flag must not blank the number, so
    // ticking the box again later finds it still there.
    EXPECT_EQ(d->entero("tiene_tarjeta"), 0);
    EXPECT_EQ(d->texto("numero_tarjeta"), "TJ-9");
    EXPECT_EQ(d->texto("regimen_fiscal"), "999");
}

TEST_F(Personas, DescuentosSeGuardanMuestranYOrdenanComoNumeros) {
    // Neither sorted by value nor by text, so the order expected later can't come from the order
    // of insertion. As text they would sort 0%, 10%, 5%, 7.5%.
    const QStringList opciones{"10%", "7.5%", "0%", "5%"};
    for (const QString& o : opciones) {
        FormularioCliente f(nullptr, *db);
        f.ui.nombre->setText(QStringLiteral("Cliente %1").arg(o));
        f.ui.telefono->setText(QStringLiteral("5512345678"));
        EXPECT_EQ(f.ui.descuento->currentText(), "0%");
        f.ui.descuento->setCurrentText(o);
        ASSERT_FALSE(guardar(f, f.ui.guardar));
    }
    TabClientes pantalla(contexto());
    pantalla.refrescar();
    // Column 4 shows the discount with its percent sign, yet it must sort by the number behind it:
    // "10%" comes last, not second.
    pantalla.tabla->sortByColumn(4, Qt::AscendingOrder);
    EXPECT_EQ(columna_vista(pantalla.tabla, 4), (QStringList{"0%", "5%", "7.5%", "10%"}));
    // Typing filters the list at once, with no call to refrescar(). "7.5" occurs in one client
    // only, whose name is "Cliente 7.5%".
    pantalla.busqueda->setText(QStringLiteral("7.5"));
    ASSERT_EQ(pantalla.modelo->rowCount(), 1);
    const auto fila = db->buscar_clientes(QStringLiteral("7.5")).first();
    EXPECT_DOUBLE_EQ(fila.real("descuento"), 7.5);
    // The way back: the stored number 7.5 has to select the option written "7.5%", or saving an
    // untouched form would change the discount.
    FormularioCliente e(nullptr, *db, fila);
    EXPECT_EQ(e.ui.descuento->currentText(), "7.5%");

    // A discount this form never writes is shown and saved unchanged.
    conexion_de(*db).ejecutar(QStringLiteral("UPDATE clientes SET descuento = 3 WHERE id = ?"), {fila.entero("id")});
    conexion_de(*db).commit();
    FormularioCliente raro(nullptr, *db, db->obtener_cliente(fila.entero("id")));
    EXPECT_EQ(raro.ui.descuento->currentText(), "3%");
    ASSERT_FALSE(guardar(raro, raro.ui.guardar));
    EXPECT_DOUBLE_EQ(db->obtener_cliente(fila.entero("id"))->real("descuento"), 3);
}

TEST_F(Personas, ClientesSeBuscanPorTelefonoSeEditanYSeEliminanSinTocarSusMascotas) {
    const qint64 rosa = cliente(QStringLiteral("Rosa Díaz"), QStringLiteral("5587654321"));
    cliente(QStringLiteral("Ana Ruiz"));
    db->agregar_mascota(rosa, QStringLiteral("Firulais"), QStringLiteral("Perro"));
    // The delete button exists just for an administrator. Without that right it is not hidden or
    // disabled but never built, so its pointer is null and code using it must check.
    for (bool admin : {false, true}) {
        TabClientes p(contexto(), admin);
        p.refrescar();
        EXPECT_EQ(botones_de(p.barra), admin ? 4 : 3);
        EXPECT_EQ(p.boton_eliminar != nullptr, admin);
    }
    // With the second argument left out the screen is the administrator's, which the deletion
    // further down needs.
    TabClientes pantalla(contexto());
    pantalla.refrescar();
    EXPECT_EQ(pantalla.pie->text(), "2 clientes");
    {
        auto silencio = dialogos_qt::silenciar();
        // Nothing is selected yet, so the click has to end in a message and not open a form for a
        // missing row.
        pantalla.boton_editar->click();
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].mensaje, "Selecciona un cliente primero.");
    }
    // The digits lie in the middle of 5587654321 (55-876543-21), so the search matches any part of
    // the phone, not just its beginning.
    pantalla.busqueda->setText(QStringLiteral("876543"));
    EXPECT_EQ(columna_vista(pantalla.tabla, 1), QStringList{"Rosa Díaz"});
    EXPECT_EQ(pantalla.pie->text(), "1 cliente");
    pantalla.tabla->selectRow(0);
    {
        // Prepared before the click because the form opens and closes inside click(). The callback
        // fills it in and saves it, which lets the click return.
        AlMostrarse<FormularioCliente> editar([](FormularioCliente* f) {
            EXPECT_EQ(f->windowTitle(), "Editar cliente");
            f->ui.direccion->setText(QStringLiteral("Sur 2"));
            f->ui.guardar->click();
        });
        pantalla.boton_editar->click();
    }
    EXPECT_EQ(db->obtener_cliente(rosa)->texto("direccion"), "Sur 2");
    // The list was reloaded after the edit with the search text still applied: one row, and
    // already with the new address.
    EXPECT_EQ(columna_vista(pantalla.tabla, 6), QStringList{"Sur 2"});

    pantalla.busqueda->clear();
    pantalla.tabla->selectRow(1);  // "Rosa Díaz" after "Ana Ruiz"
    // No comes first on purpose. It must leave both clients and the selection in place, so that
    // Yes then asks about the same row without selecting it again.
    for (auto respuesta : {QMessageBox::No, QMessageBox::Yes}) {
        CajaVista pregunta;
        AlMostrarse<QMessageBox> r(responder(respuesta, &pregunta));
        pantalla.boton_eliminar->click();
        EXPECT_EQ(pregunta.texto, "¿Eliminar 'Rosa Díaz'?");
        EXPECT_EQ(pantalla.pie->text(), respuesta == QMessageBox::Yes ? "1 cliente" : "2 clientes");
    }
    // Deleting a client clears its active flag and keeps the row, so it can still be read by id
    // and its pets keep a valid owner.
    EXPECT_FALSE(db->obtener_cliente(rosa)->flag("activo"));
    TabMascotas mascotas(contexto());
    mascotas.refrescar();
    EXPECT_EQ(columna_vista(mascotas.tabla, 1), QStringList{"Firulais"});
}

TEST_F(Personas, MascotasSeEncuentranPorDuenioYMicrochipYOrdenanSinDatosAlFinal) {
    const qint64 rosa = cliente(QStringLiteral("Rosa Díaz"));
    const qint64 luis = cliente(QStringLiteral("Luis Mora"));
    // Birth dates are counted back from the current day, so the ages stay five years and one year
    // whenever the test runs.
    db->agregar_mascota(rosa, QStringLiteral("Bola"), QStringLiteral("Gato"),
                        {.fecha_nacimiento = QDate::currentDate().addYears(-5).toString(Qt::ISODate), .peso_kg = 4.2});
    db->agregar_mascota(rosa, QStringLiteral("Canela"), QStringLiteral("Perro"), {.peso_kg = 30.0});
    db->agregar_mascota(luis, QStringLiteral("Dino"), QStringLiteral("Tortuga"),
                        {.fecha_nacimiento = QDate::currentDate().addYears(-1).toString(Qt::ISODate),
                         .microchip = QStringLiteral("985112003")});
    TabMascotas pantalla(contexto());
    pantalla.refrescar();
    EXPECT_EQ(pantalla.pie->text(), "3 mascotas");
    // Ascending by age: Dino (1 year), Bola (5 years), and Canela last, because she has no birth
    // date. Plain text order would put her empty cell first.
    pantalla.tabla->sortByColumn(5, Qt::AscendingOrder);
    EXPECT_EQ(columna_vista(pantalla.tabla, 1), (QStringList{"Dino", "Bola", "Canela"}));
    EXPECT_EQ(columna_vista(pantalla.tabla, 5).last(), "");
    // Weights sort as numbers: 4.2 comes before 30, while as text "30 kg" would come first. Dino
    // has no weight and again goes to the end.
    pantalla.tabla->sortByColumn(6, Qt::AscendingOrder);
    EXPECT_EQ(columna_vista(pantalla.tabla, 1), (QStringList{"Bola", "Canela", "Dino"}));
    EXPECT_EQ(columna_vista(pantalla.tabla, 6), (QStringList{"4.2 kg", "30 kg", ""}));

    // Matches the owner's name, ignoring case, and brings both of Rosa's pets although neither pet
    // has that text in its own name.
    pantalla.busqueda->setText(QStringLiteral("rosa d"));
    EXPECT_EQ(columna_vista(pantalla.tabla, 8), (QStringList{"Rosa Díaz", "Rosa Díaz"}));
    // A piece from the middle of the microchip 985112003 is enough to find the pet.
    pantalla.busqueda->setText(QStringLiteral("1120"));
    EXPECT_EQ(columna_vista(pantalla.tabla, 1), QStringList{"Dino"});
    EXPECT_EQ(pantalla.pie->text(), "1 mascota");
}

TEST_F(Personas, FormularioDeMascotaPesosEspecieYMarcadoresVacios) {
    cliente(QStringLiteral("Rosa Díaz"));
    // The limit itself is allowed: 200 is saved and 200.01 refused. The weight box has to accept
    // values above 200, since setValue() clamps to the box's range and the refusal would otherwise
    // never appear.
    const struct {
        double peso;
        QString especie, error;
    } casos[] = {{500, "Perro", "Un peso de más de 200 kg parece un error de captura."},
                 {200.01, "Perro", "Un peso de más de 200 kg parece un error de captura."},
                 {10, "", "La especie es obligatoria."},
                 {200, "Ajolote", ""}};
    for (const auto& c : casos) {
        FormularioMascota f(nullptr, *db);
        f.ui.nombre->setText(QStringLiteral("Bola"));
        // The species is typed as free text instead of being picked by index, so it may also be
        // left empty.
        f.ui.especie->setEditText(c.especie);
        f.ui.peso->setValue(c.peso);
        f.ui.notas->setPlainText(QStringLiteral("muerde"));
        const auto caja = guardar(f, f.ui.guardar);
        if (c.error.isEmpty()) {
            EXPECT_FALSE(caja);
            EXPECT_EQ(db->obtener_mascota(*f.mascota_guardada_id())->texto("especie"), "Ajolote");
        } else {
            ASSERT_TRUE(caja) << c.peso;
            EXPECT_EQ(caja->first, "No se pudo guardar");
            EXPECT_EQ(caja->second, c.error);
            EXPECT_EQ(f.ui.notas->toPlainText(), "muerde");
        }
    }
    // Just the case at exactly 200 kg left a row behind.
    EXPECT_EQ(db->buscar_mascotas().size(), 1);

    // Name and species are the only fields filled here. The others show a marker for "no value",
    // and that marker must never reach the store as a date or a weight.
    FormularioMascota vacia(nullptr, *db);
    EXPECT_EQ(vacia.ui.nacimiento->text(), "— sin fecha —");
    EXPECT_EQ(vacia.ui.peso->text(), "— sin peso —");
    vacia.ui.nombre->setText(QStringLiteral("Pelusa"));
    vacia.ui.especie->setEditText(QStringLiteral("Conejo"));
    ASSERT_FALSE(guardar(vacia, vacia.ui.guardar));
    const auto m = db->obtener_mascota(*vacia.mascota_guardada_id());
    EXPECT_TRUE(m->es_nulo("fecha_nacimiento"));
    EXPECT_TRUE(m->es_nulo("peso_kg"));
    EXPECT_TRUE(m->es_nulo("sexo"));
    // Opened again from the stored row: NULL has to turn back into the markers, not into a default
    // date or 0 kg.
    FormularioMascota otra_vez(nullptr, *db, m);
    EXPECT_EQ(otra_vez.ui.nacimiento->text(), "— sin fecha —");
    EXPECT_EQ(otra_vez.ui.peso->text(), "— sin peso —");
}

TEST_F(Personas, EditarNoMueveAlDuenioInactivoNiRedondeaElPesoGuardado) {
    cliente(QStringLiteral("Ana Ruiz"));
    const qint64 rosa = cliente(QStringLiteral("Rosa Díaz"), QStringLiteral("5587654321"));
    // A spin box rounds to its number of decimals, and 2.675 has three. If a save always took the
    // weight from the box, opening and saving the form could change it, so an untouched weight has
    // to keep its stored value.
    const qint64 bola = db->agregar_mascota(rosa, QStringLiteral("Bola"), QStringLiteral("Gato"),
                                            {.fecha_nacimiento = QStringLiteral("2020-02-29"), .peso_kg = 2.675});
    // Done before the form opens. Rosa is then absent from the active clients, and without an
    // entry of her own the owner box would fall on Ana, and saving would hand the pet over.
    db->eliminar_cliente(rosa);
    FormularioMascota f(nullptr, *db, db->obtener_mascota(bola));
    EXPECT_EQ(f.ui.duenio->currentText(), "Rosa Díaz  ·  5587654321 (inactivo)");
    EXPECT_EQ(f.ui.nacimiento->date(), QDate(2020, 2, 29));
    f.ui.raza->setText(QStringLiteral("Siamés"));
    ASSERT_FALSE(guardar(f, f.ui.guardar));
    const auto m = db->obtener_mascota(bola);
    EXPECT_EQ(m->entero("cliente_id"), rosa);
    EXPECT_DOUBLE_EQ(m->real("peso_kg"), 2.675);
    EXPECT_EQ(m->texto("raza"), "Siamés");

    // The counterpart: once the user does change the weight, the new value is written.
    FormularioMascota g(nullptr, *db, m);
    g.ui.peso->setValue(3.1);
    ASSERT_FALSE(guardar(g, g.ui.guardar));
    EXPECT_DOUBLE_EQ(db->obtener_mascota(bola)->real("peso_kg"), 3.1);
}

// The owner box holds the store's client listing, entry for entry, and a deactivated owner only as the
// extra last entry of that owner's pet.
TEST_F(Personas, LaListaDeDueniosEsLaDelAlmacenConElInactivoAlFinal) {
    // The names mix lower and upper case, an accent and two equal names, so that any ordering done
    // by the form itself would show up as a difference from the store's.
    cliente(QStringLiteral("beto Luna"), QStringLiteral("5500000001"));
    const qint64 rosa = cliente(QStringLiteral("Rosa Díaz"), QStringLiteral("5587654321"));
    const qint64 ana = cliente(QStringLiteral("Ana Ruiz"), QStringLiteral("5500000002"));
    cliente(QStringLiteral("Ana Ruiz"), QStringLiteral("5500000003"));
    cliente(QStringLiteral("Álvaro Paz"), QStringLiteral("5500000004"));
    cliente(QStringLiteral("BETO LUNA"), QStringLiteral("5500000005"));
    const qint64 bola = db->agregar_mascota(rosa, QStringLiteral("Bola"), QStringLiteral("Gato"));
    db->eliminar_cliente(rosa);
    QStringList esperadas;
    QVariantList ids;
    // The expected entries are taken from the store instead of being written out, so the test
    // fixes that both lists agree and not which order they have. Six clients less the deactivated
    // one leave five.
    for (const Fila& c : db->listar_clientes()) {
        esperadas << c.texto("nombre") + QStringLiteral("  ·  ") + c.texto("telefono");
        ids << c.entero("id");
    }
    ASSERT_EQ(esperadas.size(), 5);
    // Collects the texts together with the ids behind them: a right label on a wrong id would save
    // the pet under another owner, and comparing texts alone would miss it.
    const auto entradas = [](const FormularioMascota& f) {
        QStringList textos;
        QVariantList datos;
        for (int i = 0; i < f.ui.duenio->count(); ++i) {
            textos << f.ui.duenio->itemText(i);
            datos << f.ui.duenio->itemData(i);
        }
        return std::pair{textos, datos};
    };

    const FormularioMascota nueva(nullptr, *db);
    EXPECT_EQ(entradas(nueva), std::pair(esperadas, ids));
    // A new pet starts with the first client already chosen, not with an empty box.
    EXPECT_EQ(nueva.ui.duenio->currentIndex(), 0);

    const FormularioMascota de_ana(nullptr, *db, db->obtener_mascota(db->agregar_mascota(ana, QStringLiteral("Kira"),
                                                                                       QStringLiteral("Perro"))));
    EXPECT_EQ(entradas(de_ana), std::pair(esperadas, ids));
    // Compared by id because two clients are called "Ana Ruiz" and the name can't tell which of
    // them was selected.
    EXPECT_EQ(de_ana.ui.duenio->currentData().toLongLong(), ana);

    const FormularioMascota de_rosa(nullptr, *db, db->obtener_mascota(bola));
    esperadas << QStringLiteral("Rosa Díaz  ·  5587654321 (inactivo)");
    ids << rosa;
    EXPECT_EQ(entradas(de_rosa), std::pair(esperadas, ids));
    // The active clients take positions 0 to 4, so the added inactive owner is at 5 and is the one
    // selected.
    EXPECT_EQ(de_rosa.ui.duenio->currentIndex(), 5);
}

TEST_F(Personas, SinClientesFaltaElDuenioYElMasLoCreaYLoElige) {
    FormularioMascota f(nullptr, *db);
    f.ui.nombre->setText(QStringLiteral("Bola"));
    f.ui.especie->setEditText(QStringLiteral("Gato"));
    // There are no clients yet, so the owner box is empty and the save stops with its own message,
    // which points to the "+" button.
    const auto caja = guardar(f, f.ui.guardar);
    ASSERT_TRUE(caja);
    EXPECT_EQ(caja->first, "Falta el dueño");
    EXPECT_EQ(caja->second, "Elige de quién es la mascota. Si el dueño todavía no está registrado, dalo de alta con el «+».");
    // Added behind the open form's back, to show that the "+" button reloads the whole owner list
    // and doesn't just append the new client.
    cliente(QStringLiteral("Ana Ruiz"));
    {
        AlMostrarse<FormularioCliente> nuevo([](FormularioCliente* c) {
            EXPECT_EQ(c->windowTitle(), "Agregar cliente");
            c->ui.nombre->setText(QStringLiteral("Zoe Paz"));
            c->ui.telefono->setText(QStringLiteral("5511112222"));
            c->ui.guardar->click();
        });
        f.ui.nuevo_duenio->click();
    }
    // Ana and Zoe: the list was read again, and the client just created is selected even though
    // Ana is also there.
    EXPECT_EQ(f.ui.duenio->count(), 2);
    EXPECT_EQ(f.ui.duenio->currentText(), "Zoe Paz  ·  5511112222");
    // Reloading the owners must not disturb what was already typed for the pet.
    EXPECT_EQ(f.ui.nombre->text(), "Bola");
    ASSERT_FALSE(guardar(f, f.ui.guardar));
    EXPECT_EQ(db->obtener_mascota(*f.mascota_guardada_id())->texto("duenio"), "Zoe Paz");
}

TEST_F(Personas, DarDeBajaPreguntaYSoloConSiLaQuitaDeLaLista) {
    const qint64 rosa = cliente(QStringLiteral("Rosa Díaz"));
    const qint64 bola = db->agregar_mascota(rosa, QStringLiteral("Bola"), QStringLiteral("Gato"));
    db->agregar_mascota(rosa, QStringLiteral("Canela"), QStringLiteral("Perro"));
    // The temporary screen lives until the end of the full expression, so its bar is still valid
    // while the buttons are counted.
    for (bool admin : {false, true}) EXPECT_EQ(botones_de(TabMascotas(contexto(), admin).barra), admin ? 4 : 3);
    TabMascotas pantalla(contexto());
    pantalla.refrescar();
    pantalla.tabla->selectRow(0);
    // The second question names Bola again, so answering No kept both the pet and the selection.
    // The total of one is checked after Yes.
    for (auto respuesta : {QMessageBox::No, QMessageBox::Yes}) {
        CajaVista pregunta;
        AlMostrarse<QMessageBox> r(responder(respuesta, &pregunta));
        pantalla.boton_baja->click();
        EXPECT_EQ(pregunta.texto, "¿Dar de baja a 'Bola'?\n\nSu historial y sus ventas se conservan.");
    }
    EXPECT_EQ(pantalla.pie->text(), "1 mascota");
    // The pet leaves the list but not the database: its row can still be read by id, with the
    // active flag cleared.
    EXPECT_FALSE(db->obtener_mascota(bola)->flag("activo"));
    EXPECT_EQ(db->listar_auditoria({}).first().texto("accion"), "ELIMINAR_MASCOTA");
}

TEST_F(Personas, ElClienteRechazaCorreosQueNoSirvenYPreguntaAntesDeRepetirse) {
    cliente(QStringLiteral("Rosa Díaz Luna"));
    // Two "@", none at all, and a space inside the address are each refused. The message quotes
    // the text as typed, so the expected one differs from case to case.
    const struct {
        const char* nombre;
        const char* correo;
        const char* refusal;  // nullptr: no refusal
    } casos[] = {
        {"Carlos Ruiz Paz", "carlos@@correo",
         "El correo «carlos@@correo» no es válido: escríbelo como nombre@dominio.com, con una sola «@» y sin espacios."},
        {"Carlos Ruiz Paz", "no-es-correo",
         "El correo «no-es-correo» no es válido: escríbelo como nombre@dominio.com, con una sola «@» y sin espacios."},
        {"Carlos Ruiz Paz", "carlos ruiz@correo.mx",
         "El correo «carlos ruiz@correo.mx» no es válido: escríbelo como nombre@dominio.com, con una sola «@» y sin "
         "espacios."},
        {"Carlos Ruiz Paz", "carlos.ruiz@correo.mx", nullptr},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.correo);
        FormularioCliente f(nullptr, *db);
        f.ui.nombre->setText(QString::fromUtf8(c.nombre));
        f.ui.telefono->setText(QStringLiteral("5598765432"));
        f.ui.correo->setText(QString::fromUtf8(c.correo));
        f.ui.direccion->setText(QStringLiteral("Calle 5"));
        const auto caja = guardar(f, f.ui.guardar);
        if (c.refusal) {
            ASSERT_TRUE(caja);
            EXPECT_EQ(caja->first, "Error de validación");
            EXPECT_EQ(caja->second, QString::fromUtf8(c.refusal));
            EXPECT_NE(f.result(), QDialog::Accepted);
            EXPECT_EQ(f.ui.direccion->text(), "Calle 5");
        } else {
            EXPECT_FALSE(caja);
            EXPECT_EQ(f.result(), QDialog::Accepted);
        }
    }
    // The same name (but for case and accents) and phone as an active client asks first; No keeps the form.
    for (const bool si : {false, true}) {
        FormularioCliente f(nullptr, *db);
        f.ui.nombre->setText(QStringLiteral("  rosa diaz luna "));
        f.ui.telefono->setText(QStringLiteral("5512345678"));
        // The argument is the answer given to the question. The helper guardar() isn't used
        // because it installs its own silencing, without this answer.
        auto silencio = dialogos_qt::silenciar(si);
        f.ui.guardar->click();
        // Comparing the whole record also proves that there was exactly one box. The question
        // quotes the stored name "Rosa Díaz Luna", not the "  rosa diaz luna " that was typed.
        EXPECT_EQ(silencio.registro(),
                  (QList<dialogos_qt::Registro>{{"question", "Cliente repetido",
                                                 "Ya existe un cliente «Rosa Díaz Luna» con el teléfono 5512345678. "
                                                 "¿Guardarlo de todos modos?"}}));
        EXPECT_EQ(f.result() == QDialog::Accepted, si);
    }
    // Rosa, Carlos and the repeated client saved after Yes. The refused emails and the No added
    // nothing.
    EXPECT_EQ(db->buscar_clientes().size(), 3);
    // Another phone is another person: no question.
    FormularioCliente otro(nullptr, *db);
    otro.ui.nombre->setText(QStringLiteral("Rosa Díaz Luna"));
    otro.ui.telefono->setText(QStringLiteral("5500000000"));
    EXPECT_FALSE(guardar(otro, otro.ui.guardar));
    // What a paste brings past the store's limit stops at the field.
    FormularioCliente largo(nullptr, *db);
    // insert() puts the text in at the cursor, as a paste does, so the field's own length limit is
    // what cuts the 150 characters.
    largo.ui.nombre->insert(QString(150, QLatin1Char('n')));
    EXPECT_EQ(largo.ui.nombre->text().size(), utilidades::LARGO_NOMBRE);
}

TEST_F(Personas, LaMascotaRechazaUnNacimientoFuturoYTextosLargos) {
    // Fixes "today" at 4 March 2026 before anything reads the clock; the dates below are chosen
    // around that day.
    reloj::fijar(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
    const qint64 rosa = cliente(QStringLiteral("Rosa Díaz Luna"));
    // Both limits are tested on each side: 5 March is refused and 4 March accepted, 2001
    // characters of notes are refused and 2000 accepted. An empty date means no date and is valid.
    const struct {
        const char* fecha;        // as the store receives it
        int largo_notas;
        const char* refusal;      // nullptr: saved
    } casos[] = {
        {"2026-03-05", 10, "La fecha de nacimiento no puede ser posterior a hoy."},
        {"2031-01-01", 10, "La fecha de nacimiento no puede ser posterior a hoy."},
        {"2026-02-30", 10, "La fecha de nacimiento «2026-02-30» no es una fecha válida."},
        {"2026-03-04", utilidades::LARGO_NOTAS + 1, "El campo «Notas» no puede pasar de 2000 caracteres."},
        {"2026-03-04", utilidades::LARGO_NOTAS, nullptr},
        {"", 10, nullptr},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.fecha);
        // Calls the store directly, so its own checks are tested and not the limits of the form,
        // which would stop these values earlier.
        const auto guardar_mascota = [&] {
            db->agregar_mascota(rosa, QStringLiteral("Bola"), QStringLiteral("Gato"),
                                {.fecha_nacimiento = QString::fromUtf8(c.fecha), .notas = QString(c.largo_notas, QLatin1Char('x'))});
        };
        if (c.refusal)
            EXPECT_EQ(mensaje_de(guardar_mascota), QString::fromUtf8(c.refusal));
        else
            EXPECT_NO_THROW(guardar_mascota());
    }
    // The form's date stops at today, its notes at the store's limit.
    FormularioMascota f(nullptr, *db);
    EXPECT_EQ(f.ui.nacimiento->maximumDate(), QDate(2026, 3, 4));
    // A QPlainTextEdit has no maximum length of its own, so the form has to cut the text itself:
    // 2050 characters go in and 2000 remain.
    f.ui.notas->setPlainText(QString(utilidades::LARGO_NOTAS + 50, QLatin1Char('n')));
    EXPECT_EQ(f.ui.notas->toPlainText().size(), utilidades::LARGO_NOTAS);
}

}  // namespace

// The list is read again after the medical record closes; with the file held by another connection
// that read fails, and the failure is shown in a box like on every other screen: the program goes on.
TEST_F(Personas, UnArchivoOcupadoAlVolverDelExpedienteSeAvisaYNoTerminaElPrograma) {
    const qint64 rosa = cliente(QStringLiteral("Rosa Díaz"));
    db->agregar_mascota(rosa, QStringLiteral("Bola"), QStringLiteral("Gato"), {});
    TabMascotas pantalla(contexto());
    pantalla.refrescar();
    pantalla.tabla->selectRow(0);
    // A second connection to the same database, needed because a connection is not blocked by its
    // own lock.
    auto otra = otra_conexion();
    // The function that opens the record is a replaceable global. The previous one is kept so it
    // can be put back: the replacement captures locals of this test and must not outlive them.
    const auto antes = expediente_qt::abrir_expediente();
    expediente_qt::abrir_expediente() = [&](QWidget*, Database&, const Fila&) {
        // Held past any wait: the next read of this connection cannot get the file.
        conexion_de(*db).ejecutar_script(QStringLiteral("PRAGMA busy_timeout = 0"));
        // The lock is taken while the record is "open", after the screen's first load, so it is
        // the reading on the way back that fails.
        conexion_de(*otra).ejecutar_script(QStringLiteral("BEGIN EXCLUSIVE"));
    };
    {
        auto silencio = dialogos_qt::silenciar();
        pantalla.boton_historia->click();
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].tipo, "error");
    }
    expediente_qt::abrir_expediente() = antes;
    // The lock must go before the next refresh: the screen's connection still has a wait time of
    // zero and would fail at once.
    conexion_de(*otra).rollback();
    // The same screen works again once the file is free, so the failed read left it usable.
    pantalla.refrescar();
    EXPECT_EQ(pantalla.pie->text(), "1 mascota");
}
