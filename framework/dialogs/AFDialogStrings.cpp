#include "framework/dialogs/AFDialogStrings.h"

#include "framework/core/CAFWinApp.h"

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
    case AF_IDS_VALUE_TOO_SMALL: return "Der Wert muss mindestens %1 betragen.";
    case AF_IDS_VALUE_TOO_LARGE: return "Der Wert darf h\xF6" "chstens %1 betragen.";
    case AF_IDS_VALUE_OUT_OF_RANGE: return "Der Wert muss zwischen %1 und %2 liegen.";
    default: return text;
    }
}
