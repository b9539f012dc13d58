// The seven subsets of the Inter variable font, loaded by every page before its own styles.
import "@fontsource-variable/inter";
