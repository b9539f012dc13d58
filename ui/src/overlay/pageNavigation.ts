// Where the overlay is: the page shown, the page picker and its highlight, the search palette, and the hint
// letters typed so far (dropped on a page change, with the picker, and on every hide). The palette pins the
// overlay while it is open (pin.ts).
import { useCallback, useEffect, useState } from "react";
import { digitOf } from "./keyboard";
import { pickerColumns } from "./PagePicker";
import { isPickerArrow, movePickerHighlight } from "./pickerMoves";
import type { PinControl } from "./pin";
import { useMirrored } from "./stateCells";

/** The hint letters typed so far. */
function useHintBuffer(currentIndex: number, pickerOpen: boolean) {
  const [hintBuffer, getHintBuffer, setHintBuffer] = useMirrored("");
  useEffect(() => setHintBuffer(""), [currentIndex, pickerOpen, setHintBuffer]);
  // A label half typed when the overlay went away is not finished by a letter of its next show: every hide
  // takes the focus from the page.
  useEffect(() => {
    const drop = () => setHintBuffer("");
    window.addEventListener("blur", drop);
    return () => window.removeEventListener("blur", drop);
  }, [setHintBuffer]);
  return { hintBuffer, getHintBuffer, setHintBuffer };
}

/** `pageCount` is null until the configuration is there; `newestPageCount` reads it at a key. */
export function usePageNavigation(pin: PinControl, pageCount: number | null, newestPageCount: () => number) {
  // Mirrored: keys that follow "show-page-number" act on the page it names, drawn or not yet.
  const [pageIndex, getPageIndex, setPageIndexNow] = useMirrored(0);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [highlighted, setHighlighted] = useState(0);
  const [searchOpen, setSearchOpen] = useState(false);
  const lastIndex = Math.max(0, (pageCount ?? 0) - 1);
  const currentIndex = Math.min(pageIndex, lastIndex);
  const hints = useHintBuffer(currentIndex, pickerOpen);
  const { setHintBuffer } = hints;

  const setPageIndex = useCallback(
    (index: number) => {
      if (index !== getPageIndex()) setHintBuffer("");
      setPageIndexNow(index);
    },
    [getPageIndex, setPageIndexNow, setHintBuffer],
  );
  // A page number beyond the pages, or pages removed under the one shown: the last page is shown instead.
  if (pageCount !== null && pageIndex > lastIndex) setPageIndex(lastIndex);

  const showPage = (index: number) => {
    setPageIndex(index);
    setPickerOpen(false);
  };

  return {
    ...hints,
    currentIndex,
    getPageIndex,
    setPageIndex,
    pickerOpen,
    highlighted,
    searchOpen,
    showPage,
    togglePicker: () => {
      if (!pickerOpen) setHighlighted(currentIndex);
      setPickerOpen(!pickerOpen);
    },
    chooseHighlighted: () => showPage(highlighted),
    /** Digits, arrows and Escape while the picker is open. */
    pickerKey: (e: KeyboardEvent, grid: HTMLElement | null) => {
      const digit = digitOf(e);
      if (e.code === "Escape") setPickerOpen(false);
      else if (digit !== null) {
        if (digit <= newestPageCount()) showPage(digit - 1);
      } else if (isPickerArrow(e.code)) {
        e.preventDefault();
        setHighlighted(movePickerHighlight(highlighted, e.code, pickerColumns(grid), pageCount ?? 0));
      }
    },
    stepPage: (delta: 1 | -1) => {
      const count = newestPageCount();
      if (count > 0) showPage((Math.min(getPageIndex(), count - 1) + delta + count) % count);
    },
    openSearch: () => {
      setSearchOpen(true);
      pin.take("search");
    },
    closeSearch: () => {
      setSearchOpen(false);
      pin.giveBack("search");
    },
    /** The palette closes without a hide: the overlay stays, at `index` when given. */
    leaveSearch: (index?: number) => {
      if (index !== undefined) setPageIndex(index);
      setSearchOpen(false);
      pin.drop("search");
    },
    /** The palette closes as its snippet is used: the pin stays with what the use needs. */
    closeSearchForUse: () => setSearchOpen(false),
  };
}
