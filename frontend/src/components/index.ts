export { Layout } from "./Layout";
export { Toggle } from "./Toggle";
export { NavTab } from "./NavTab";
export { Button } from "./Button";
export { Modal } from "./Modal";
export { DialogFrame, AUTOFOCUS_ATTRIBUTE } from "./DialogFrame";
