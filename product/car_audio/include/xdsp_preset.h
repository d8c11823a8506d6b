/*
 * Device presets: named parameter sets that the processor keeps in slots of
 * its own memory. Every operation is one request to the processor; the
 * library keeps only the list of names and the current preset index.
 *
 * Names are byte strings (the program passes UTF-8) of at most 36 bytes; a
 * longer name is cut to 36 bytes or fewer, never inside a UTF-8 character.
 * Slots are 0..6; the processor names slots 0..5.
 */
#ifndef XDSP_PRESET_H
#define XDSP_PRESET_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
    XDSP_PRESET_SLOT_MAX = 6,    /* highest slot index */
    XDSP_PRESET_NAME_MAX = 36    /* bytes of a name on the wire */
};

/* Operations of the preset record. */
typedef enum XDSP_PRESET_OP {
    XDSP_PRESET_SAVE = 0,
    XDSP_PRESET_RENAME = 1,
    XDSP_PRESET_LOAD = 2,
    XDSP_PRESET_DELETE = 3,
    XDSP_PRESET_COPY = 4
} XDSP_PRESET_OP;

/* The list of names, xdsp_dev_get_preset_list, is declared in xdsp_link.h. */

/* The current preset index of the model (from the last list reply, or the
 * slot of the last successful save); -1 when the library is not open. */
int xdsp_dev_get_current_preset(void);

/* Saves the current settings into slot under name; on success the slot
 * becomes the current preset. 0; -6 for a slot outside 0..6 or a NULL name;
 * -2 without a link; the mapped status of a refused request; -1 not open. */
int xdsp_dev_preset_save(int slot, const char* name);

/* Gives slot a new name. Results as xdsp_dev_preset_save. */
int xdsp_dev_preset_rename(int slot, const char* name);

/* Loads slot on the processor, waits 1 s while it applies the preset and
 * reads the whole processor again; the progress (device-read stage) reaches
 * 100 on success. 0; -6 slot out of range; -2 without a link; -1 not open;
 * the mapped status of the refused request or of the failed read. */
int xdsp_dev_preset_load(int slot);

/* Clears slot. 0, -6, -2, -1 or the mapped status. */
int xdsp_dev_preset_del(int slot);

/* Copies fromSlot into toSlot. 0, -6 (either slot out of range), -2, -1 or
 * the mapped status. */
int xdsp_dev_preset_copy(int fromSlot, int toSlot);

#ifdef __cplusplus
}
#endif

#endif /* XDSP_PRESET_H */
