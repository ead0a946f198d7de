// The medical record window, the consultation view and the two forms that add to the record.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"

#include "qt_ui/clinica/expediente_qt.h"
#include "qt_ui/documentos/reporte_salida_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "store/reloj.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

using namespace expediente_qt;

namespace {

// Checks the medical record from its text helpers up to its windows. The helper tests call plain
// functions with tables of inputs and expected results; the rest use a fixture with one client,
// one pet and a pinned date, drive the dialogs through their own widgets and then read the
// database or the table models back. Dialogs that open from a click are handled by a callback set
// up beforehand, and message boxes are silenced and recorded so that their text can be compared.
Filas curva(const QList<double>& pesos) {
    Filas f;
    // The day is zero padded to two digits, so the weights fall on consecutive days from
    // 2024-01-01; the format holds for up to 31 of them.
    for (int i = 0; i < pesos.size(); ++i)
        f << Fila({QStringLiteral("fecha"), QStringLiteral("peso_kg")},
                  {QStringLiteral("2024-01-%1 10:00:00").arg(i + 1, 2, 10, QLatin1Char('0')), pesos[i]});
    return f;
}

// Every test starts on 4 March 2024 with Rosa as owner of Bola, a cat with no weight, allergies or
// visits. The overdue checks and the booster shortcuts count from that date.
class Expediente : public BdTemporal {
protected:
    // The base class goes first because it provides db; TearDown releases the clock before the
    // base cleans up.
    void SetUp() override {
        BdTemporal::SetUp();
        reloj::fijar(QDateTime(QDate(2024, 3, 4), QTime(9, 0, 0)));
        rosa = db->agregar_cliente(QStringLiteral("Rosa Díaz"), QStringLiteral("5512345678"), {}, {});
        bola = db->agregar_mascota(rosa, QStringLiteral("Bola"), QStringLiteral("Gato"));
    }
    void TearDown() override {
        reloj::soltar();
        BdTemporal::TearDown();
    }
    // Reads the row again on each call, so a test sees what a dialog has just saved and not an old
    // copy.
    Fila mascota() { return *db->obtener_mascota(bola); }
    // Presses save with message boxes silenced and returns the text of the first one, or nullopt
    // when none appeared. The silencing lasts only for this call, so messages from an earlier
    // attempt don't leak into the next.
    static std::optional<QString> caja_al_guardar(QPushButton* guardar) {
        auto silencio = dialogos_qt::silenciar();
        guardar->click();
        if (silencio.registro().isEmpty()) return std::nullopt;
        EXPECT_EQ(silencio.registro()[0].titulo, "No se pudo guardar");
        return silencio.registro()[0].mensaje;
    }
    qint64 rosa = 0, bola = 0;
};

// The limit of 44 includes the ellipsis: 45 letters become 43 plus the sign. Ends are trimmed and
// a line break becomes one space before the cut, so 20 + 1 + 30 = 51 characters end up as 20 + 1 +
// 22 + 1 = 44.
TEST(ExpedienteTextos, RecortarDejaUnaLineaDeCuarentaYCuatro) {
    const QString cuarenta_y_cuatro(44, QLatin1Char('a'));
    const struct {
        QString texto, esperado;
    } casos[] = {
        {"", ""},
        {"  Vómito  ", "Vómito"},
        {cuarenta_y_cuatro, cuarenta_y_cuatro},
        {cuarenta_y_cuatro + "b", QString(43, QLatin1Char('a')) + "…"},
        {"Tos\nde dos\r\ndías", "Tos de dos días"},  // a CRLF is one break
        {QString(20, 'x') + "\n" + QString(30, 'y'), QString(20, 'x') + " " + QString(22, 'y') + "…"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(recortar(c.texto), c.esperado) << c.texto.toStdString();
        EXPECT_LE(recortar(c.texto).size(), 44);
    }
}

// Fewer than two weights give the explanatory text, and an unchanged weight is worded as a drop of
// 0 kg. Only the last six weights are listed, but the difference still counts from the very first:
// with seven, the 3 kg is not shown, yet 9.5 - 3 gives the 6.5 kg.
TEST(ExpedienteTextos, LaLineaDePesoCuentaDesdeLaPrimera) {
    const QString falta = "Peso: hacen falta al menos dos consultas con peso para ver si sube o baja.";
    EXPECT_EQ(texto_de_la_curva({}), falta);
    EXPECT_EQ(texto_de_la_curva(curva({4.2})), falta);
    EXPECT_EQ(texto_de_la_curva(curva({4.2, 4.2})),
              "Peso:  2024-01-01: 4.2 kg  →  2024-01-02: 4.2 kg        (bajó 0 kg desde la primera)");
    EXPECT_EQ(texto_de_la_curva(curva({5, 4.5})),
              "Peso:  2024-01-01: 5 kg  →  2024-01-02: 4.5 kg        (bajó 0.5 kg desde la primera)");
    const QString siete = texto_de_la_curva(curva({3, 4, 5, 6, 7, 8, 9.5}));
    EXPECT_FALSE(siete.contains("2024-01-01"));
    EXPECT_TRUE(siete.startsWith("Peso:  2024-01-02: 4 kg  →  "));
    // Five arrows join six weights.
    EXPECT_EQ(siete.count("→"), 5);
    EXPECT_TRUE(siete.endsWith("(subió 6.5 kg desde la primera)"));
}

// Spaces become underscores and accented letters stay, while slashes, colons, wildcards and
// leading dots are dropped. The pet's part is cut at 60 characters, and a name with nothing left,
// such as "?*..", falls back to "mascota".
TEST(ExpedienteTextos, NombreDelCarnetNuncaEsUnaRuta) {
    const struct {
        QString nombre, archivo;
    } casos[] = {
        {"Bola de Nieve", "carnet_Bola_de_Nieve.pdf"},
        {"Peñita Ñoña", "carnet_Peñita_Ñoña.pdf"},
        {"../x", "carnet_x.pdf"},
        {"Bola:*?", "carnet_Bola.pdf"},
        {"..oculta", "carnet_oculta.pdf"},
        {"/etc/passwd", "carnet_etcpasswd.pdf"},
        {QString(200, 'z'), "carnet_" + QString(60, 'z') + ".pdf"},
        {"?*..", "carnet_mascota.pdf"},
        {"", "carnet_mascota.pdf"},
    };
    for (const auto& c : casos) EXPECT_EQ(nombre_del_carnet(c.nombre), c.archivo) << c.nombre.toStdString();
}

// A booster counts as overdue from its own day on: with today at 4 March, the 3rd and the 4th are
// red and the 5th is not. An empty date is never overdue.
TEST_F(Expediente, RefuerzoVencidoDesdeElDiaQueToca) {
    const struct {
        QString refuerzo;
        bool rojo;
    } casos[] = {{"2024-03-03", true}, {"2024-03-04", true}, {"2024-03-05", false}, {"", false}};
    for (const auto& c : casos) {
        const qint64 id = db->registrar_aplicacion(bola, "vacuna", "Rabia " + c.refuerzo,
                                                   {.fecha_aplicacion = QStringLiteral("2023-03-01"),
                                                    .fecha_refuerzo = c.refuerzo});
        // Finds the new row by id, so the check does not depend on the order of the list.
        Fila f;
        for (const Fila& a : db->aplicaciones_de_mascota(bola))
            if (a.entero("id") == id) f = a;
        EXPECT_EQ(refuerzo_vencido(f), c.rojo) << c.refuerzo.toStdString();
    }
    // The card must agree with the function. A cell without a colour of its own returns an invalid
    // variant, so counting valid ones in column 2 gives the red rows, two of the four.
    DialogoHistoriaClinica d(nullptr, *db, mascota());
    int rojas = 0;
    for (int r = 0; r < d.modelo_carnet->rowCount(); ++r)
        if (d.modelo_carnet->index(r, 2).data(Qt::ForegroundRole).isValid()) ++rojas;
    EXPECT_EQ(rojas, 2);
}

TEST_F(Expediente, ResumenYConsultaNuevaDesdeLaVentana) {
    DialogoHistoriaClinica d(nullptr, *db, mascota());
    EXPECT_EQ(d.windowTitle(), "Historia clínica de Bola");
    EXPECT_EQ(d.findChild<QLabel*>("encabezado")->text(), "📋  Bola · Gato");
    EXPECT_EQ(d.resumen->text(), "Dueño: Rosa Díaz   ·   0 consultas");
    EXPECT_EQ(d.modelo_consultas->rowCount(), 0);
    EXPECT_TRUE(d.curva->text().startsWith("Peso: hacen falta"));

    // Two visits, the first with a weight and the second without, to show that a blank weight does
    // not replace the last known one.
    for (const QString& peso : {QStringLiteral("12.5"), QString()}) {
        // Set up before the click, because the form opens while the click is being handled.
        AlMostrarse<DialogoConsulta> consulta([&](DialogoConsulta* c) {
            c->ui.peso->setText(peso);
            c->ui.temperatura->setText(QStringLiteral("38.5"));
            c->ui.textos[0]->setPlainText(QStringLiteral("Revisión anual con una historia muy larga que no cabe"));
            c->ui.guardar->click();
        });
        d.boton_consulta->click();
    }
    EXPECT_EQ(d.resumen->text(), "Dueño: Rosa Díaz   ·   Peso actual: 12.5 kg   ·   2 consultas");
    // Row 1 carries the weight typed in the first round, so the later visit is listed above the
    // earlier one.
    EXPECT_EQ(d.modelo_consultas->index(1, 3).data().toString(), "12.5 kg");
    EXPECT_EQ(d.modelo_consultas->index(1, 4).data().toString(), "38.5");
    // The reason typed above has 53 characters, so the table shows it cut to 44.
    EXPECT_EQ(d.modelo_consultas->index(0, 1).data().toString().size(), 44);
    EXPECT_DOUBLE_EQ(mascota().real("peso_kg"), 12.5);  // the weightless visit left it alone

    // The whole reason in the read-only view.
    d.tabla_consultas->selectRow(0);
    // Row 0 is the visit without a weight, so data that was not entered shows as a dash. Only the
    // reason was filled in, hence a single section.
    AlMostrarse<DialogoVerConsulta> ver([](DialogoVerConsulta* v) {
        EXPECT_EQ(v->windowTitle(), "Consulta del 2024-03-04");
        ASSERT_EQ(v->datos.size(), 3);
        EXPECT_EQ(v->datos[0]->text(), "—");
        EXPECT_EQ(v->datos[1]->text(), "—");
        EXPECT_EQ(v->datos[2]->text(), "38.5 °C");
        ASSERT_EQ(v->secciones.size(), 1);
        EXPECT_EQ(v->secciones[0]->text(), "Motivo");
        bool completo = false;
        // Looks through all the labels for the uncut text, so the check doesn't depend on where
        // the view puts it.
        for (QLabel* l : v->findChildren<QLabel*>())
            completo |= l->text() == "Revisión anual con una historia muy larga que no cabe";
        EXPECT_TRUE(completo);
        v->reject();
    });
    // Emits the signal directly instead of simulating the mouse; the current index is on row 0
    // since that row was selected above.
    emit d.tabla_consultas->doubleClicked(d.tabla_consultas->currentIndex());
}

// Both ends of the 30 to 45 range are accepted, 29.9 is not, and 385 is the typical 38.5 with its
// point missing. A decimal comma is refused as not being a number. Whether or not the save goes
// through, the typed diagnosis must still be in the form.
TEST_F(Expediente, LaConsultaRechazaTemperaturasFueraDeRangoYConservaLoEscrito) {
    db->editar_mascota(bola, rosa, "Bola", "Gato", {.alergias = QStringLiteral("Penicilina")});
    const struct {
        QString temperatura, error;
    } casos[] = {
        {"385", "La temperatura debería ir entre 30 y 45 grados. Revisa que no falte el punto decimal."},
        {"38,5", "La temperatura debe ser un número."},
        {"29.9", "La temperatura debería ir entre 30 y 45 grados. Revisa que no falte el punto decimal."},
        {"30", ""},
        {"45", ""},
    };
    // A new form per case, so that guardado() reflects this attempt alone.
    for (const auto& c : casos) {
        DialogoConsulta f(nullptr, *db, mascota());
        ASSERT_NE(f.ui.alergias, nullptr);
        EXPECT_EQ(f.ui.alergias->text(), "⚠  Alergias: Penicilina");
        f.ui.temperatura->setText(c.temperatura);
        f.ui.textos[2]->setPlainText(QStringLiteral("Otitis"));
        const auto error = caja_al_guardar(f.ui.guardar);
        EXPECT_EQ(error.value_or(QString()), c.error) << c.temperatura.toStdString();
        EXPECT_EQ(f.guardado(), c.error.isEmpty());
        EXPECT_EQ(f.ui.textos[2]->toPlainText(), "Otitis");
    }
    // Only the 30 and 45 cases were saved; the three refused ones left no row behind.
    EXPECT_EQ(db->consultas_de_mascota(bola).size(), 2);

    // The follow-up only while its box is ticked; no allergies, no banner.
    db->editar_mascota(bola, rosa, "Bola", "Gato", {});
    // The allergy label is not created at all when there is nothing to warn about, so code that
    // uses it must allow for a null pointer.
    DialogoConsulta f(nullptr, *db, mascota());
    EXPECT_EQ(f.ui.alergias, nullptr);
    f.ui.con_revision->setChecked(true);
    f.ui.fecha_revision->setDate(QDate(2024, 3, 20));
    EXPECT_EQ(f.proxima_revision(), "2024-03-20");
    // Unticking gives an empty date even though the date field was set to 20 March.
    f.ui.con_revision->setChecked(false);
    EXPECT_EQ(f.proxima_revision(), "");
    EXPECT_FALSE(f.ui.fecha_revision->isEnabled());
}

// Runs one form through shortcuts, two refusals and a save. The shortcuts count from the
// application date, 4 March here: 21 days later is 25 March, and one year later is 2025-03-04.
TEST_F(Expediente, AplicacionAtajosDeRefuerzoYRechazos) {
    DialogoAplicacion f(nullptr, *db, mascota());
    EXPECT_EQ(f.windowTitle(), "Aplicación a Bola");
    EXPECT_EQ(f.tipo(), "vacuna");
    // Presses the shortcut with exactly this label; a label that matches none presses nothing, and
    // the checks after it then fail.
    const auto atajo = [&](const QString& rotulo) {
        for (QPushButton* b : f.ui.atajos)
            if (b->text() == rotulo) b->click();
    };
    atajo("En 21 días");
    EXPECT_TRUE(f.ui.lleva_refuerzo->isChecked());
    EXPECT_EQ(f.fecha_refuerzo(), "2024-03-25");
    atajo("En 1 año");
    EXPECT_EQ(f.fecha_refuerzo(), "2025-03-04");
    atajo("Sin refuerzo");
    EXPECT_FALSE(f.ui.lleva_refuerzo->isChecked());
    EXPECT_EQ(f.fecha_refuerzo(), "");

    EXPECT_EQ(caja_al_guardar(f.ui.guardar).value_or(""), "Hay que decir qué se aplicó.");
    f.ui.nombre->setText(QStringLiteral(" Rabia "));
    // Puts the booster back at 25 March, so moving the application to 1 April leaves it before the
    // application and the save is refused.
    atajo("En 21 días");
    f.ui.fecha_aplicacion->setDate(QDate(2024, 4, 1));  // moves past the booster, which stays
    EXPECT_EQ(caja_al_guardar(f.ui.guardar).value_or(""), "La fecha del refuerzo no puede ser anterior a la aplicación.");
    EXPECT_FALSE(f.guardado());
    // Back on 4 March the same booster is later than the application again, and the form that was
    // refused twice can now be saved.
    f.ui.fecha_aplicacion->setDate(QDate(2024, 3, 4));
    f.ui.tipos[1]->setChecked(true);
    EXPECT_FALSE(caja_al_guardar(f.ui.guardar));
    EXPECT_TRUE(f.guardado());
    // The name is stored without its outer spaces, and a batch left blank is stored as null, not
    // as an empty string.
    const Fila a = db->aplicaciones_de_mascota(bola).first();
    EXPECT_EQ(a.texto("nombre"), "Rabia");
    EXPECT_EQ(a.texto("tipo"), "desparasitacion");
    EXPECT_EQ(a.texto("fecha_refuerzo"), "2024-03-25");
    EXPECT_TRUE(a.es_nulo("lote"));
}

TEST_F(Expediente, ElCarnetSeOfreceConSuNombreYLaListaDeLlamadasAbreElExpediente) {
    // Renamed before the window is built, so that the title and the suggested file name are tested
    // with spaces in the name.
    db->editar_mascota(bola, rosa, "Bola de Nieve", "Gato", {});
    DialogoHistoriaClinica d(nullptr, *db, mascota());
    {
        AlMostrarse<DialogoReporte> carnet([](DialogoReporte* r) {
            EXPECT_EQ(r->nombre_sugerido(), "carnet_Bola_de_Nieve.pdf");
            r->close();
        });
        d.boton_carnet->click();
    }
    AlMostrarse<DialogoHistoriaClinica> abierto([](DialogoHistoriaClinica* h) {
        EXPECT_EQ(h->windowTitle(), "Historia clínica de Bola de Nieve");
        h->reject();
    });
    // abrir_expediente() returns a callable, which is invoked at once with no parent window; the
    // callback above checks the title and closes the record.
    expediente_qt::abrir_expediente()(nullptr, *db, mascota());
}

}  // namespace
