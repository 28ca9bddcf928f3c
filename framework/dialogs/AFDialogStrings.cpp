/*
 * Loads a string resource and falls back on a built-in German text when the resource is missing or
 * empty. Ids without a built-in text give whatever the load left in the string.
 */
#include "framework/dialogs/AFDialogStrings.h"

#include "framework/core/CAFWinApp.h"
#include "framework/core/FormulaEvaluator.h"

CString AFLoadDialogString(UINT id)
{
    CString text;
    if (AFLoadString(id, text) && !text.IsEmpty()) return text;
    switch (id) {
    case AF_IDS_LOAD_CONTENTS: return "Laden\nGespeicherte Einstellungen laden";
    case AF_IDS_SAVE_CONTENTS: return "Speichern\nEinstellungen als Vorgabe speichern";
    case AF_IDS_IMAGE_FILTER: return "Alle Bilddateien";
    case AF_IDS_PDF_FILTER: return "PDF-Dokumente";
    case AF_IDS_NO_SELECTION: return "Bitte w\xE4hlen Sie einen Eintrag aus der Liste.";
    case AF_IDS_IMAGE_CATEGORY: return "Bilder";
    case AF_IDS_TEXTURE_CATEGORY: return "Texturen";
    // The %1 and %2 marks are returned as they stand; putting the values in is left to the caller.
    case AF_IDS_VALUE_TOO_SMALL: return "Der Wert muss mindestens %1 betragen.";
    // The literal is split because a hex escape takes in all hex digits that follow: unsplit, the
    // c would join \xF6.
    case AF_IDS_VALUE_TOO_LARGE: return "Der Wert darf h\xF6" "chstens %1 betragen.";
    case AF_IDS_VALUE_OUT_OF_RANGE: return "Der Wert muss zwischen %1 und %2 liegen.";
    case AF_FORMULA_CLOSING_PARENTHESIS_EXPECTED: return "Hier fehlt eine schlie\xDF" "ende Klammer.";
    case AF_FORMULA_SYNTAX_ERROR: return "Die Eingabe ist keine Zahl und keine g\xFCltige Formel.";
    case AF_FORMULA_NAME_NOT_FOUND: return "Die Formel enth\xE4lt einen unbekannten Namen.";
    case AF_FORMULA_MALFORMED_NUMBER: return "Die Zahl ist nicht richtig geschrieben.";
    default: return text;
    }
}
